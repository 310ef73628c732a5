/*
 * Passes the parent to QObject; the operations are left to subclasses.
 */
#include "core/agent/mobilityclient.h"

MobilityClient::MobilityClient(QObject* parent) : QObject(parent)
{
}

MobilityClient::~MobilityClient() = default;
