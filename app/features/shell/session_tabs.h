#pragma once

#include "app/application/sessions/live_session.h"
#include "virel_design/src/controls/status_pulse.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QScrollArea;

namespace virel {

namespace design {
class IconButton;
class VirelLabel;
}  // namespace design

class SessionManager;

// "SSH", "SFTP", "MySQL", "PG", "Redis".
QString sessionKindWord(SessionKind kind);
// The kind's accent, the same in every appearance.
QColor sessionKindAccent(SessionKind kind);
// Kind word, " · ", the asset's name; a failed session has "失败 · " in front.
QString sessionTabLabel(const LiveSession& session);
// A failed session's error text, or "连接失败" when it has none; the label otherwise.
QString sessionTabTooltip(const LiveSession& session);
// connecting -> connecting, ready -> online, error -> offline, closed -> idle; a ready session whose handle has
// ended (the shell exited, the handle was disposed) shows closed too.
design::VirelStatus sessionTabStatus(const LiveSession& session);

// One session's tab: status dot, an error mark when failed, the label (cut at 180 px) and a close button.
// Clicking anywhere but the close button activates the session.
class SessionTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;
    static constexpr int kMaxLabelWidth = 180;

    SessionTab(std::function<void()> onActivate, std::function<void()> onClose, QWidget* parent = nullptr);

    void setSession(const LiveSession& session, bool active);

    bool isFailed() const { return failed_; }
    bool isActiveTab() const { return active_; }
    SessionKind kind() const { return kind_; }
    QString label() const;
    design::StatusPulse* dot() const { return dot_; }
    design::VirelLabel* labelWidget() const { return label_; }
    QWidget* errorMark() const { return errorMark_; }
    design::IconButton* closeButton() const { return close_; }

    // The colours the tab paints with in a palette.
    struct Colors {
        QColor fill;
        QColor border;
        QColor label;
    };
    static Colors colorsFor(SessionKind kind, bool failed, bool active, const design::VirelPalette& palette);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onActivate_;
    design::StatusPulse* dot_;
    QWidget* errorMark_;
    design::VirelLabel* label_;
    design::IconButton* close_;
    SessionKind kind_ = SessionKind::ssh;
    bool failed_ = false;
    bool active_ = false;
    bool pressed_ = false;
};

// The strip of session tabs, in the manager's order, following its change notifications. Tabs are kept by
// session id while they come and go. With no session it is a 46-px bar reading "无会话"; otherwise a row that
// scrolls sideways, 48 px high while the window is wider than tall and 46 px otherwise.
//
// A tab's close button closes its session and then asks, without waiting, for a connect still in flight for
// that asset and kind to be cancelled (cancelInflight; its errors are the caller's to swallow).
class SessionTabs : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEmptyHeight = 46;
    static constexpr int kLandscapeHeight = 48;
    static constexpr int kPortraitHeight = 46;

    SessionTabs(std::shared_ptr<SessionManager> manager,
                std::function<void(const QString& assetId, SessionKind kind)> cancelInflight,
                QWidget* parent = nullptr);

    void setLandscape(bool landscape);
    bool isLandscape() const { return landscape_; }

    // The tab of a session, or nullptr.
    SessionTab* tabFor(const QString& sessionId) const { return tabs_.value(sessionId); }
    // The tabs in the order shown.
    QList<SessionTab*> tabs() const;
    design::VirelLabel* emptyLabel() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void closeSession(const QString& id);

    std::shared_ptr<SessionManager> manager_;
    std::function<void(const QString&, SessionKind)> cancelInflight_;
    bool landscape_ = true;
    design::VirelLabel* empty_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QHash<QString, SessionTab*> tabs_;
    QList<QString> order_;
    QString shownActive_;
};

}  // namespace virel
