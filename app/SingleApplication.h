#pragma once

// One running instance per user and identifier. The first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, hands its message to the
// first one over the socket and ends. The first one then brings its activation window to
// the front.

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(const QString& id, int& argc, char** argv);
    ~SingleApplication() override;

    QString id() const { return m_id; }
    /** True when another instance with this identifier runs for this user. */
    bool isRunning() const { return !m_primary && m_lockProblem.isEmpty(); }
    /** Why the lock could not be taken when no running first start holds it (the lock
     *  file cannot be made: permissions, a full or read-only disk): the system's reason;
     *  empty when this is the first start or another one runs. */
    QString lockProblem() const { return m_lockProblem; }
    QString lockPath() const { return lockPathFor(m_id); }
    /** Sends `message` to the running instance; false when none answered in time. */
    bool sendMessage(const QString& message, int timeoutMs);
    /** The window that comes to the front on every message; null until set. */
    void setActivationWindow(QWidget* window);
    QWidget* activationWindow() const { return m_window.data(); }
    /** Un-minimises, raises and activates the activation window. */
    void activateWindow();

    /** Socket and lock names for an identifier (per user, safe as file names). */
    static QString serverNameFor(const QString& id);
    static QString lockPathFor(const QString& id);

signals:
    void messageReceived(const QString& message);

private:
    void startServer();
    void readConnection();

    QString m_id;
    bool m_primary = false;
    QString m_lockProblem;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};
