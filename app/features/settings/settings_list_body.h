#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace virel {

namespace design {
class BusySpinner;
class VirelLabel;
}  // namespace design

class SettingsListRow;

// The body of a list the settings pages read from the vault: a centred progress indicator while a read is under
// way, the empty text when the list has no rows, else the rows, scrolling, with a thin divider between them.
// Only the newest read is shown: a read that finishes after a later one has begun is dropped.
class SettingsListBody : public QWidget {
    Q_OBJECT
  public:
    enum class State { reading, empty, rows };

    explicit SettingsListBody(const QString& emptyText, QWidget* parent = nullptr);

    // Drops the rows shown and shows the progress indicator; the returned number names this read.
    int beginRead();
    bool isNewest(int read) const { return read == newestRead_; }
    // Shows the rows (the empty text when there are none) when read is the newest, else deletes them. The body
    // takes the rows, built without a parent.
    void finishRead(int read, QList<SettingsListRow*> rows);

    State state() const { return state_; }
    const QList<SettingsListRow*>& rows() const { return rows_; }
    design::VirelLabel* emptyLabel() const { return empty_; }
    design::BusySpinner* spinner() const { return spinner_; }

  private:
    void clearRows();

    QStackedLayout* stack_;
    design::BusySpinner* spinner_;
    design::VirelLabel* empty_;
    QWidget* list_;
    QWidget* column_;
    QList<SettingsListRow*> rows_;
    State state_ = State::reading;
    int newestRead_ = 0;
};

}  // namespace virel
