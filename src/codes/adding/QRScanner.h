#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// Reads QR codes from the camera for the authenticator import: hands the text of every
// code it sees to onPayload, one at a time and again for every frame it sees it in (the
// receiver ignores repeats). Main thread.
class QRScanner
{
public:
    // Starting the camera failed. The camera window words it; `detail` is the device's
    // own error where a camera was there but could not be set up, else empty.
    class CameraError : public std::exception
    {
    public:
        enum class Kind {
            denied,      // the camera may not be used by this user
            unavailable, // there is no camera, or it cannot be set up
        };
        explicit CameraError(Kind kind, QString detail = {})
            : m_kind(kind)
            , m_detail(std::move(detail))
        {}
        [[nodiscard]] Kind kind() const noexcept { return m_kind; }
        [[nodiscard]] const QString &detail() const noexcept { return m_detail; }
        [[nodiscard]] const char *what() const noexcept override
        {
            return m_kind == Kind::denied ? "camera denied" : "camera unavailable";
        }

    private:
        Kind m_kind;
        QString m_detail;
    };

    virtual ~QRScanner() = default;

    // Read afresh for every payload, so replacing it takes effect at once.
    std::function<void(const QString &payload)> onPayload;

    // Asks for access if needed, sets the camera up the first time and starts it.
    // Throws CameraError. Does nothing while running.
    virtual QCoro::Task<> start() = 0;
    // Does nothing while not running. Nothing reaches onPayload afterwards.
    virtual void stop() = 0;
};
