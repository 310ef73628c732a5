#include "core/softphone/qeltapi.h"

QELTApi::QELTApi(QObject* parent) : QObject(parent)
{
}

QELTApi::~QELTApi() = default;
