/*
 * Makes one org.freedesktop.Application Activate call over a Unix socket to a D-Bus bus without a
 * D-Bus library, and reports how the bus answered. activate() takes a bus address
 * (sessionAddress() finds the session bus's), picks its socket with unixSocketOf(), writes the
 * EXTERNAL authentication, a Hello and the call in one go, and then reads until the reply to the
 * call arrives or the timeout passes. Writer builds messages in the machine's byte order with the
 * protocol's alignment; Reader, messageLength() and readHeader() take replies apart in either byte
 * order and check every length against the bytes received. A failure to connect, authenticate or
 * parse gives Outcome::Unsupported.
 */
#include "BusWire.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The bus's own message and authentication format, as every D-Bus library
// writes it; only what one method call needs is here.
namespace BusWire {

namespace {

constexpr std::uint8_t MethodCall = 1;
constexpr std::uint8_t MethodReturn = 2;
constexpr std::uint8_t Error = 3;
// With this flag the bus does not start a program to answer, so a name without an owner comes back
// as an error instead.
constexpr std::uint8_t NoAutoStart = 0x2;

enum Field : std::uint8_t
{
    Path = 1,
    Interface = 2,
    Member = 3,
    ErrorName = 4,
    ReplySerial = 5,
    Destination = 6,
    Signature = 8,
};

// Replies are a few hundred bytes; anything far larger is not a reply to us.
constexpr std::size_t LargestMessage = 1 << 20;

// Appends protocol values to data and pads them with zeros to each value's alignment, counted from
// the start of data; a body is therefore built in its own Writer, starting at offset 0, and placed
// where the header ends on an 8-byte boundary.
class Writer
{
public:
    std::string data;

    void align(std::size_t n)
    {
        while (data.size() % n)
            data.push_back('\0');
    }
    void byte(std::uint8_t b) { data.push_back(char(b)); }
    void u32(std::uint32_t v)
    {
        align(4);
        char bytes[4];
        std::memcpy(bytes, &v, 4);
        data.append(bytes, 4);
    }
    // Fills in a length that is known only after what it counts has been written.
    void patchU32(std::size_t at, std::uint32_t v) { std::memcpy(data.data() + at, &v, 4); }
    // A string is a 4-aligned length, then the bytes, then a nul that the length does not count.
    void string(const std::string& s)
    {
        u32(std::uint32_t(s.size()));
        data += s;
        data.push_back('\0');
    }
    // A signature has a one-byte length and no alignment, and is otherwise written like a string.
    void signature(const std::string& s)
    {
        byte(std::uint8_t(s.size()));
        data += s;
        data.push_back('\0');
    }
    // Each header field is an 8-aligned structure of the code byte and a variant: the one-letter
    // type signature, then the value.
    void field(Field code, const char* type, const std::string& value)
    {
        align(8);
        byte(code);
        signature(type);
        if (type[0] == 'g')
            signature(value);
        else
            string(value);
    }
};

std::string methodCall(std::uint32_t serial, std::uint8_t flags, const std::string& destination,
                       const std::string& path, const std::string& interface,
                       const std::string& member, const std::string& bodySignature,
                       const std::string& body)
{
    Writer m;
    // The first byte tells the reader whether the numbers that follow are little- or big-endian.
    m.byte(std::endian::native == std::endian::little ? 'l' : 'B');
    m.byte(MethodCall);
    m.byte(flags);
    m.byte(1); // protocol version
    m.u32(std::uint32_t(body.size()));
    m.u32(serial);
    // The field array's length sits at byte 12; it is written as 0 here and patched once the
    // fields are in.
    const std::size_t fieldsLength = m.data.size();
    m.u32(0);
    m.align(8);
    const std::size_t fieldsStart = m.data.size();
    m.field(Path, "o", path);
    m.field(Interface, "s", interface);
    m.field(Member, "s", member);
    m.field(Destination, "s", destination);
    if (!bodySignature.empty())
        m.field(Signature, "g", bodySignature);
    // The array's length counts from the first field to the end of the last one, without the
    // padding after it.
    m.patchU32(fieldsLength, std::uint32_t(m.data.size() - fieldsStart));
    // The header is padded to 8 bytes so the body starts aligned.
    m.align(8);
    return m.data + body;
}

// What the bus takes as a string: UTF-8 of code points that exist, without
// nul. The bus ends the connection of a client that sends anything else.
bool sendable(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = std::uint8_t(text[at]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        // A nul byte anywhere makes the text unsendable.
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The lead byte's high bits give the sequence length and its low bits the first bits of
        // the code point; a stray continuation byte or a lead of five bytes or more fails.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = std::uint8_t(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms, values beyond U+10FFFF and UTF-16 surrogates are refused: C0 80 decodes
        // to 0, which is below shortest[2] = 0x80.
        if (point < shortest[length] || point > 0x10FFFF || (point & 0xFFFFF800) == 0xD800)
            return false;
        at += length;
    }
    return true;
}

// a{sv}: each value a string. A value the bus would refuse is left out
// rather than failing the call.
std::string platformData(const Request& request)
{
    Writer b;
    // The array's length is a placeholder at offset 0; dict entries are 8-aligned, so the first
    // one starts at 8, and with both values left out the array is empty with length 0.
    b.u32(0);
    b.align(8);
    const std::size_t start = b.data.size();
    const auto entry = [&b](const char* key, const std::string& value) {
        // An empty value is left out as well, so a missing token sends no entry.
        if (value.empty() || !sendable(value))
            return;
        b.align(8);
        b.string(key);
        b.signature("s");
        b.string(value);
    };
    entry("desktop-startup-id", request.platform.startupId);
    entry("activation-token", request.platform.activationToken);
    b.patchU32(0, std::uint32_t(b.data.size() - start));
    return b.data;
}

std::string activateMessage(const Request& request, std::uint32_t serial)
{
    return methodCall(serial, NoAutoStart, request.name, request.objectPath,
                      "org.freedesktop.Application", "Activate", "a{sv}", platformData(request));
}

std::string hello()
{
    // Hello must be the first call on a new connection; it takes serial 1, and Activate follows
    // with serial 2.
    return methodCall(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "Hello", {}, {});
}

// What a reply says of itself.
struct Header
{
    std::uint8_t type = 0;
    std::uint32_t replySerial = 0;
    std::string errorName;
};

class Reader
{
public:
    // m_swap is set when the message's byte order differs from the machine's. Only a reference to
    // the message is kept, so the message must outlive the Reader.
    explicit Reader(const std::string& message)
        : m_data(message)
        , m_swap((message[0] == 'l') != (std::endian::native == std::endian::little))
    {
    }

    bool align(std::size_t n)
    {
        // Rounds up to a multiple of n counted from the start of the message (at 13, align(8)
        // gives 16) and fails if that lies beyond the data.
        m_at = (m_at + n - 1) / n * n;
        return m_at <= m_data.size();
    }
    bool byte(std::uint8_t& b)
    {
        if (m_at + 1 > m_data.size())
            return false;
        b = std::uint8_t(m_data[m_at++]);
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        if (!align(4) || m_at + 4 > m_data.size())
            return false;
        std::memcpy(&v, m_data.data() + m_at, 4);
        if (m_swap)
            v = __builtin_bswap32(v);
        m_at += 4;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (m_at + n > m_data.size())
            return false;
        m_at += n;
        return true;
    }
    bool string(std::string& s)
    {
        std::uint32_t length = 0;
        // The length plus the nul must fit in the bytes left, so no read goes past the end.
        if (!u32(length) || m_at + std::size_t(length) + 1 > m_data.size())
            return false;
        s.assign(m_data, m_at, length);
        m_at += std::size_t(length) + 1;
        return true;
    }
    bool signature(std::string& s)
    {
        std::uint8_t length = 0;
        if (!byte(length) || m_at + std::size_t(length) + 1 > m_data.size())
            return false;
        s.assign(m_data, m_at, length);
        m_at += std::size_t(length) + 1;
        return true;
    }
    std::size_t at() const { return m_at; }

private:
    const std::string& m_data;
    bool m_swap;
    std::size_t m_at = 0;
};

// Reads a number at a fixed offset in the message's own byte order; callers make sure at + 4 bytes
// are there.
std::uint32_t readU32(const std::string& data, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, data.data() + at, 4);
    if ((data[0] == 'l') != (std::endian::native == std::endian::little))
        v = __builtin_bswap32(v);
    return v;
}

// The whole length of the message at the start of data; 0 while too little
// has come to tell, or when it is not a message this can read.
std::size_t messageLength(const std::string& data, bool& malformed)
{
    // The fixed header is 16 bytes; with fewer, the caller waits for more input.
    if (data.size() < 16)
        return 0;
    // Byte 3 is the protocol version, which must be 1.
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1) {
        malformed = true;
        return 0;
    }
    const std::size_t fields = readU32(data, 12);
    const std::size_t body = readU32(data, 4);
    // Lengths are capped at LargestMessage, so an unreadable length cannot make the caller buffer
    // or wait for huge amounts of data.
    if (fields > LargestMessage || body > LargestMessage) {
        malformed = true;
        return 0;
    }
    // The fixed header plus the fields, padded to 8, then the body: fields of 61 bytes and an
    // empty body give (16 + 61 + 7) / 8 * 8 = 80.
    return (16 + fields + 7) / 8 * 8 + body;
}

bool readHeader(const std::string& message, Header& header)
{
    Reader r(message);
    std::uint8_t ignored = 0;
    std::uint32_t fieldsLength = 0;
    // After the order byte and the type, 10 bytes (flags, version, body length, serial) are
    // skipped to reach the field array's length at offset 12.
    if (!r.byte(ignored) || !r.byte(header.type) || !r.skip(10) || !r.u32(fieldsLength))
        return false;
    const std::size_t end = r.at() + fieldsLength;
    while (r.at() < end) {
        std::uint8_t code = 0;
        std::string type;
        // Only one-letter variant types are accepted in header fields.
        if (!r.align(8) || r.at() >= end || !r.byte(code) || !r.signature(type) || type.size() != 1)
            return false;
        std::string text;
        std::uint32_t number = 0;
        bool read = false;
        // Every field is read so that the reader steps over it, but only the reply serial and the
        // error name are kept.
        switch (type[0]) {
        case 's':
        case 'o':
            read = r.string(text);
            break;
        case 'g':
            read = r.signature(text);
            break;
        case 'u':
            read = r.u32(number);
            break;
        default:
            return false;
        }
        if (!read)
            return false;
        if (code == ReplySerial)
            header.replySerial = number;
        else if (code == ErrorName)
            header.errorName = text;
    }
    // The fields must end exactly at the stated length.
    return r.at() == end;
}

// EXTERNAL authentication sends the uid's decimal digits in hex: uid 1000 becomes "31303030".
std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// An address value with its %XX escapes undone.
std::optional<std::string> unescaped(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        // A % needs two characters after it, and both must be hex digits, or the value fails:
        // "%2f" gives "/".
        if (i + 2 >= value.size())
            return std::nullopt;
        char* end = nullptr;
        const std::string hex = value.substr(i + 1, 2);
        const long byte = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2)
            return std::nullopt;
        out.push_back(char(byte));
        i += 2;
    }
    return out;
}

// Owns the descriptor and closes it on every return from activate().
class Socket
{
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const std::string& data)
{
    std::size_t written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL keeps a bus that has gone away from raising SIGPIPE in the process; an
        // interrupted send is retried, and a partial write continues where it stopped.
        const ssize_t n = ::send(fd, data.data() + written, data.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

} // namespace

// Takes the first unix: entry of the ;-separated list that has a path or abstract key; an abstract
// name gets a leading nul, which is how Linux marks abstract socket names. "unix:path=/tmp/bus"
// gives "/tmp/bus", and an empty or badly escaped value gives nothing at all.
std::optional<std::string> unixSocketOf(const std::string& address)
{
    std::size_t start = 0;
    while (start <= address.size()) {
        std::size_t end = address.find(';', start);
        if (end == std::string::npos)
            end = address.size();
        const std::string entry = address.substr(start, end - start);
        start = end + 1;
        if (entry.rfind("unix:", 0) != 0)
            continue;
        std::size_t at = 5;
        while (at < entry.size()) {
            std::size_t comma = entry.find(',', at);
            if (comma == std::string::npos)
                comma = entry.size();
            const std::string pair = entry.substr(at, comma - at);
            at = comma + 1;
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = pair.substr(0, equals);
            if (key != "path" && key != "abstract")
                continue;
            std::optional<std::string> value = unescaped(pair.substr(equals + 1));
            if (!value || value->empty())
                return std::nullopt;
            return key == "abstract" ? std::string(1, '\0') + *value : *value;
        }
    }
    return std::nullopt;
}

std::string sessionAddress()
{
    // An address in the environment comes first; otherwise the bus socket in XDG_RUNTIME_DIR is
    // used if it exists. An empty result has no unix entry, and activate() reports it as
    // Unsupported.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string path = std::string(runtime) + "/bus";
    return ::access(path.c_str(), F_OK) == 0 ? "unix:path=" + path : std::string();
}

Outcome activate(const std::string& address, const Request& request,
                 std::chrono::milliseconds timeout)
{
    const std::optional<std::string> path = unixSocketOf(address);
    if (!path)
        return Outcome::Unsupported;
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    if (path->size() >= sizeof socketAddress.sun_path)
        return Outcome::Unsupported;
    // The address length given to connect() counts only the path's bytes, so an abstract name is
    // used exactly as given, leading nul included and with no trailing nul.
    std::memcpy(socketAddress.sun_path, path->data(), path->size());
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0
        || ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&socketAddress),
                     socklen_t(offsetof(sockaddr_un, sun_path) + path->size()))
               != 0)
        return Outcome::Unsupported;

    // The authentication, the bus's Hello and the call go in one write: the
    // bus reads them in that order, and the answers come in one round trip.
    const std::string uid = std::to_string(::getuid());
    constexpr std::uint32_t ActivateSerial = 2;
    // A nul byte must come first on the connection, before the authentication line; BEGIN switches
    // the connection to messages.
    const std::string out = std::string(1, '\0') + "AUTH EXTERNAL " + hexOf(uid) + "\r\nBEGIN\r\n"
                            + hello() + activateMessage(request, ActivateSerial);
    if (!writeAll(socket.fd(), out))
        return Outcome::Unsupported;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string in;
    bool authenticated = false;
    for (;;) {
        // Whatever has come in full is read first.
        if (!authenticated) {
            const std::size_t line = in.find("\r\n");
            if (line != std::string::npos) {
                // The bus answers with a single line that starts with "OK " on success; any other
                // line, or 4096 bytes with no line end, ends the attempt.
                if (in.rfind("OK ", 0) != 0)
                    return Outcome::Unsupported;
                // Bytes after the OK line are already messages and stay in the buffer.
                in.erase(0, line + 2);
                authenticated = true;
            } else if (in.size() > 4096) {
                return Outcome::Unsupported;
            }
        }
        while (authenticated) {
            bool malformed = false;
            const std::size_t length = messageLength(in, malformed);
            if (malformed)
                return Outcome::Unsupported;
            // A message that has only partly arrived waits for more input.
            if (length == 0 || in.size() < length)
                break;
            const std::string message = in.substr(0, length);
            in.erase(0, length);
            Header header;
            if (!readHeader(message, header))
                return Outcome::Unsupported;
            if (header.replySerial == 1 && header.type == Error)
                return Outcome::Unsupported; // the bus did not take our Hello
            if (header.replySerial != ActivateSerial)
                continue; // the Hello's answer, or a signal
            if (header.type == MethodReturn)
                return Outcome::Activated;
            if (header.type != Error)
                return Outcome::NotAnswered;
            const std::string& name = header.errorName;
            // NoReply is also what the bus says when the owner disconnected
            // without answering.
            if (name == "org.freedesktop.DBus.Error.ServiceUnknown"
                || name == "org.freedesktop.DBus.Error.NameHasNoOwner"
                || name == "org.freedesktop.DBus.Error.NoReply")
                return Outcome::NoOwner;
            return Outcome::NotAnswered;
        }

        // The wait shrinks as time passes, so the timeout bounds the whole exchange, not each
        // read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Outcome::NotAnswered;
        pollfd readable{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left.count()));
        // An interrupted wait or read tries again with the time that is left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? Outcome::NotAnswered : Outcome::Unsupported;
        char chunk[4096];
        const ssize_t n = ::recv(socket.fd(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Outcome::Unsupported; // the bus went away
        in.append(chunk, std::size_t(n));
    }
}

} // namespace BusWire
