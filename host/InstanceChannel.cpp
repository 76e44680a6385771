#include "host/InstanceChannel.h"

#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include "model/Json.h"

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#elif defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD) || defined(Q_OS_NETBSD)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pagora::host {
namespace {

// A client that connects and never finishes its message is dropped after this long; a real
// launch sends its few kilobytes at once.
constexpr int kReadTimeoutMs = 5000;
constexpr char kAccepted = 1;

// Whether the process at the other end of a connected local socket runs as this user. Systems
// that cannot tell rely on the socket's owner-only access alone.
bool peerIsSameUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
        0) {
        return false;
    }
    return credentials.uid == getuid();
#elif defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD) || defined(Q_OS_NETBSD)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0) {
        return false;
    }
    return uid == getuid();
#else
    (void)descriptor;
    return true;
#endif
}

QByteArray encodeMessage(const std::vector<std::string>& paths) {
    model::Json files = model::Json::array();
    for (const std::string& path : paths) {
        if (files.size() == kMaxHandOverFiles) {
            break;
        }
        files.push_back(QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
    }
    model::Json message = model::Json::object();
    message["files"] = std::move(files);
    const std::string text = model::writeJson(message);
    QByteArray bytes(4, '\0');
    qToBigEndian(static_cast<quint32>(text.size()), bytes.data());
    bytes.append(text.data(), static_cast<qsizetype>(text.size()));
    return bytes;
}

// The absolute paths of a message, or nothing when it is not a hand-over message.
std::optional<std::vector<std::string>> decodeMessage(const QByteArray& payload) {
    try {
        const model::Json message =
            model::parseJson(std::string_view(payload.constData(), payload.size()));
        if (!message.is_object() || !message.contains("files") || !message["files"].is_array()) {
            return std::nullopt;
        }
        std::vector<std::string> paths;
        for (const model::Json& entry : message["files"]) {
            if (paths.size() == kMaxHandOverFiles) {
                break;
            }
            // Relative paths would be resolved against this instance's folder, not the
            // launching one's: the sender makes every path absolute.
            if (entry.is_string() &&
                QDir::isAbsolutePath(QString::fromStdString(entry.get<std::string>()))) {
                paths.push_back(entry.get<std::string>());
            }
        }
        return paths;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

InstanceChannel::InstanceChannel(QString serverName, FilesHandler onFiles, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)), onFiles_(std::move(onFiles)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultServerName() {
#if defined(Q_OS_UNIX)
    // The runtime folder is private to the user (Qt checks that it is owned by the user and
    // not accessible to others), so nobody else can place or reach a socket there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return runtime + QStringLiteral("/pagora-dtp.socket");
    }
#endif
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    QString safe;
    for (const QChar c : user) {
        safe += c.isLetterOrNumber() ? c : QLatin1Char('_');
    }
    return QStringLiteral("pagora-dtp-") + safe;
}

bool InstanceChannel::listen(QString* error) {
    // Qt may put a new socket in place of an existing one without complaint, so an instance that
    // still answers is looked for first; only a socket nobody answers on is replaced.
    {
        QLocalSocket probe;
        probe.connectToServer(serverName_);
        if (probe.waitForConnected(500)) {
            if (error != nullptr) {
                *error = QStringLiteral("another instance is listening");
            }
            return false;
        }
    }
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    }
    // A socket file left behind by an instance that crashed.
    QLocalServer::removeServer(serverName_);
    if (server_->listen(serverName_)) {
        return true;
    }
    if (error != nullptr) {
        *error = server_->errorString();
    }
    return false;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() < 4) {
        return;
    }
    char header[4];
    socket->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > kMaxHandOverBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) {
        return;
    }
    socket->read(4);
    const QByteArray payload = socket->read(length);
    std::optional<std::vector<std::string>> paths = decodeMessage(payload);
    if (!paths) {
        socket->abort();
        return;
    }
    socket->write(&kAccepted, 1);
    socket->flush();
    socket->disconnectFromServer();
    if (onFiles_) {
        onFiles_(std::move(*paths));
    }
}

bool InstanceChannel::sendToRunning(const QString& serverName,
                                    const std::vector<std::string>& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    // Paths are private: hand them only to an instance of the same user.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(encodeMessage(paths));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) {
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kAccepted;
}

} // namespace pagora::host
