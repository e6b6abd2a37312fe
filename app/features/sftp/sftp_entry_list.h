#pragma once

#include "app/features/sftp/sftp_columns.h"
#include "app/features/sftp/sftp_listing.h"

#include <QListView>
#include <QTimer>

namespace virel {

class SftpEntryModel;

// The file screen's list: one painted row per visible entry, of a fixed height (52 compact, 34 otherwise), so
// that only the rows in view are ever laid out or painted however large the folder. A row's own buttons
// ("下载" for a file, "删除") answer a click where they are drawn; anywhere else a click, a double click or a
// long press is the row's. A double click is the row's only when its first click was a click of that row in the
// listing still shown.
class SftpEntryList : public QListView {
    Q_OBJECT
  public:
    static constexpr int kLongPressMs = 500;

    SftpEntryList(SftpEntryModel* model, QWidget* parent = nullptr);

    SftpEntryModel* entryModel() const { return model_; }
    void setLayoutMode(SftpLayout layout);
    SftpLayout layoutMode() const { return layout_; }
    // While a delete runs the row buttons are dimmed and answer nothing.
    void setDeleting(bool deleting);
    bool deleting() const { return deleting_; }
    int rowHeight() const { return layout_ == SftpLayout::compact ? 52 : 34; }

    // In viewport coordinates; the download rectangle of a folder's row is empty.
    QRect rowRect(int row) const;
    QRect downloadButtonRect(int row) const;
    QRect deleteButtonRect(int row) const;

  signals:
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void rowLongPressed(int row);
    void downloadClicked(int row);
    void deleteClicked(int row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    enum class Part { none, row, download, remove };
    Part partAt(const QPoint& pos, int& row) const;

    SftpEntryModel* model_;
    SftpLayout layout_ = SftpLayout::full;
    bool deleting_ = false;
    QTimer longPress_;
    int pressedRow_ = -1;
    Part pressedPart_ = Part::none;
    bool longPressed_ = false;
    // Counts the model's changes of rows, so that a click can tell whether the listing it saw is still the one
    // shown when the second click of a double click comes.
    int listing_ = 0;
    // The row the last click hit and the listing it hit it in; -1 when the last release was no click of a row.
    int clickedRow_ = -1;
    int clickedListing_ = -1;
};

}  // namespace virel
