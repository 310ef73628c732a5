#pragma once

#include <QStringList>

// The 24 softkey names offered in the softkey list, in their fixed order, exactly as the component
// takes them.
QStringList SoftkeyCatalogue();
