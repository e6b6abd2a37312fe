#pragma once

#include "app/features/sftp/sftp_listing.h"

#include <QWidget>

namespace virel {

// The sortable column headings over the file list, laid out as its rows are. The sort column's heading is
// accent and bold with an arrow for its direction; a click on a heading asks to sort by it.
class SftpHeaderRow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 28;

    explicit SftpHeaderRow(QWidget* parent = nullptr);

    void setState(SftpLayout layout, SftpSort sort);
    SftpLayout layoutMode() const { return layout_; }
    SftpSort sort() const { return sort_; }

    // The headings of the layout, in order, with their rectangles.
    struct Heading {
        SftpSortCol col;
        QString label;
        QRect rect;
        Qt::Alignment align;
    };
    QList<Heading> headings() const;

    QSize sizeHint() const override { return QSize(200, kHeight); }

  signals:
    void sortRequested(SftpSortCol col);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    SftpLayout layout_ = SftpLayout::full;
    SftpSort sort_;
};

}  // namespace virel
