#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace virel {

// The two locations of the application and the redirect that keeps a locked vault behind the gate.
inline const QString kVaultLocation = QStringLiteral("/vault");
inline const QString kAppLocation = QStringLiteral("/app");

class Router : public QObject {
    Q_OBJECT
  public:
    // isUnlocked is read afresh at every navigation and refresh.
    Router(std::function<bool()> isUnlocked, QObject* parent = nullptr);

    const QString& location() const { return location_; }

    // Navigates to the location, or to where the redirect sends it.
    void go(const QString& location);
    // Re-evaluates the redirect for the current location (the refresh notifier's job).
    void refresh();

    // The redirect rule: null when the location may stand.
    static QString redirect(bool unlocked, const QString& location);

  signals:
    void locationChanged(const QString& location);

  private:
    std::function<bool()> isUnlocked_;
    QString location_;
};

}  // namespace virel
