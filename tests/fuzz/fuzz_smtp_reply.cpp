// SMTP reply lines as the mail client reads them, and dot-stuffing of message text.
#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

#include "services/mail/SmtpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QByteArray& line : input.split('\n')) {
        const int code = SmtpClient::replyLineCode(line);
        if (code < 0 || code > 999)
            __builtin_trap();
        SmtpClient::isLastReplyLine(line);
    }
    const QByteArray stuffed = SmtpClient::dotStuffed(input);
    // No line of the stuffed text is a lone "." that would end the mail early.
    if (stuffed.startsWith(".\r\n") || stuffed == "." || stuffed.contains("\n.\r\n") || stuffed.endsWith("\n."))
        __builtin_trap();
    return 0;
}
