// Why an open of a network source failed, as the driver reports it in
// TagNetworkFailure (tags.h) for a host that asks: the open's own result
// stays the driver's code (-4515), and this tells the user the cause. A
// value names one cause; an HTTP status or an FTP reply code is added to
// its base.
#pragma once

#include <stdint.h>

#include "abi/kavcall.h"

KAV_ENUM(NetworkFailure, int32_t) {
    NetFailureNone = 0,
    NetFailureNoService = 1,         // the system's internet service cannot be loaded or opened
    NetFailureBadName = 2,           // no URL of the allowed kind can be made of the name and base
    NetFailureConnect = 3,           // no connection to the server (no such host, nobody listening)
    NetFailureCertificate = 4,       // the server's TLS certificate is not trusted
    NetFailureSecureChannel = 5,     // the TLS connection failed otherwise
    NetFailureTooManyRedirects = 6,  // more redirects than the chain may have
    NetFailureDowngrade = 7,         // a redirect from https to plain http, refused
    NetFailureRedirectRefused = 8,   // a redirect to a scheme that is not served
    NetFailureDeadline = 9,          // the whole transfer took longer than KAVGIF_NET_TOTAL_SECONDS
    NetFailureSizeLimit = 10,        // more bytes than KAVGIF_NET_MAX_BYTES
    NetFailureStall = 11,            // too few bytes in a stall window, or silence as long
    NetFailureTransfer = 12,         // the transfer failed in another way
    NetFailureHttpStatus = 0x10000,  // + the status of an HTTP answer that is no resource
    NetFailureFtpReply = 0x20000,    // + the reply code of an FTP server that refused
};

KAV_CONSTANT(int32_t, NetFailureKindMask, 0x7FFF0000);
KAV_CONSTANT(int32_t, NetFailureCodeMask, 0xFFFF);
