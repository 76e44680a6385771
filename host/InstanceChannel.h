#pragma once
// Files handed from a later launch of the program to the instance already running: the first
// instance listens on a per-user local socket; a later launch sends its file paths there and
// exits.

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace pagora::host {

// Bounds of one hand-over message. A launch from a file manager passes at most a few hundred
// paths; the bounds keep a stray client from making the running program buffer without end.
inline constexpr qint64 kMaxHandOverBytes = 1024 * 1024;
inline constexpr std::size_t kMaxHandOverFiles = 1000;

// Listens for later launches. Messages are a 4-byte big-endian length followed by a UTF-8 JSON
// object {"files": [absolute paths]}; the listener answers one byte (1) once it took the files.
// Connections from another user are refused where the system tells the peer's user (Linux,
// macOS, BSD); on every system the socket is made accessible to its owner only.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    using FilesHandler = std::function<void(std::vector<std::string> paths)>;

    // `onFiles` runs on the thread this object lives on (the interface thread) with the absolute
    // paths of each accepted message.
    InstanceChannel(QString serverName, FilesHandler onFiles, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The per-user server name: a socket in the user's private runtime folder on Unix, a pipe
    // named after the user elsewhere.
    static QString defaultServerName();

    // Starts listening; a stale socket left by a crashed instance is replaced, a live one is not.
    // Returns false with a message when listening is impossible.
    bool listen(QString* error = nullptr);

    // Sends `paths` (made absolute against the current folder) to a running instance and waits
    // up to `timeoutMs` for its answer. True when the instance took them; false when none runs,
    // it belongs to another user or it did not answer. Usable from any thread.
    static bool sendToRunning(const QString& serverName, const std::vector<std::string>& paths,
                              int timeoutMs = 3000);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString serverName_;
    FilesHandler onFiles_;
    QLocalServer* server_ = nullptr;
};

} // namespace pagora::host
