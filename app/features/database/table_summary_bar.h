#pragma once

#include "app/application/database/database_calls.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class WrapLayout;
}

// One fact of the summary strip: the label and a blank in muted 11, then the value in monospaced 11 at weight
// 600, as one line.
class MetaChip : public QWidget {
    Q_OBJECT
  public:
    MetaChip(const QString& label, const QString& value, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& value() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString label_;
    QString value_;
};

MetaChip* metaChip(const QString& label, const QString& value, QWidget* parent = nullptr);

// The strip under the database screen's banners while a table is open and its metadata has come: an info mark,
// then "引擎", "行", "大小", "列" and, only above 0, "PK", wrapping into further lines (14 apart, 4 between lines)
// when narrow, with a line below. A tap anywhere on it calls onTap.
class TableSummaryBar : public QWidget {
    Q_OBJECT
  public:
    explicit TableSummaryBar(std::function<void()> onTap, QWidget* parent = nullptr);

    // The facts of this table; built again only when they changed.
    void present(const DbTableMeta& meta, const QList<DbColumnMeta>& columns);

    // Its facts, in order, as (label, value).
    QList<std::pair<QString, QString>> facts() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onTap_;
    design::WrapLayout* row_;
    QList<MetaChip*> chips_;
    QList<std::pair<QString, QString>> shown_;
    bool pressed_ = false;
};

}  // namespace virel
