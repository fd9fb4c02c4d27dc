#pragma once

#include "codes/views/OwnerPasswordPrompt.h"

#include <QObject>

// The owner's password prompt as a small Varnelo window (OwnerPasswordDialog.qml):
// the reason, one hidden field, Cancel and OK. Closing the window cancels.
class OwnerPasswordDialog : public QObject, public OwnerPasswordPrompt
{
    Q_OBJECT

public:
    explicit OwnerPasswordDialog(QObject *parent = nullptr);

    // Only in a GUI application, on its GUI thread, for a dialog object made there.
    [[nodiscard]] bool canPrompt() const override;
    // Throws AuthError(notInteractive) when the window cannot be shown, and
    // AuthError(appCancel) when a prompt of this dialog is already up.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> askPassword(QString reason) override;

Q_SIGNALS:
    void answered();

private Q_SLOTS:
    void submit(const QString &password);
    void cancel();

private:
    bool m_asking = false;
    bool m_answered = false;
    std::optional<QByteArray> m_password;
};
