#pragma once

#include <QString>

// The names two copies of the application find each other by.
namespace common::peer {

const QString& serviceType();          // "lumetra-peer"
const QString& peerName();             // "Lumetra Mac": the start of this device's peer name
const QString& deviceTypeKey();        // "deviceType": the discovery information's one key
const QString& deviceTypeThisDevice(); // "Mac": what this application advertises under it

} // namespace common::peer
