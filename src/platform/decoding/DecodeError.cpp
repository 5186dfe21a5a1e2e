#include "platform/decoding/DecodeError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

TDecodeError DecodeErrorFromInput(int averror, bool network)
{
    if (averror == AVERROR(ENOMEM)) return DecodeErrorMem;
    if (averror == AVERROR(ETIMEDOUT)) return DecodeErrorTimeout;
    if (averror == AVERROR_EXIT) return DecodeErrorUnknown;
    if (!network) return DecodeErrorFileOpen;
    switch (averror) {
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR(EINVAL):  // a redirection to a protocol not allowed
        // The server answered: the connection works, the resource does not.
        return DecodeErrorFileOpen;
    default:
        // Refused or reset connections, unreachable hosts, names that do not
        // resolve and failed TLS handshakes all come down to no usable link.
        return DecodeErrorNoNet;
    }
}
