#pragma once

#include "app/application/database/database_calls.h"

#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QStackedLayout;
class QTextEdit;

namespace virel {

class RuledGrid;
namespace design {
class VirelLabel;
}

// The properties tab: "选择表" without an open table or its metadata; otherwise the table's facts, one line
// each ("名称", "类型", "引擎", "排序规则", "行数", "大小", "字段", "主键", "可空", "创建", "更新", and "注释" when
// there is one), then "DDL" with its CREATE text in a box of at most 320 high ("-- 暂无建表语句" without one) and, only
// with a text, "复制", which puts the text (at most 262144 characters) on the clipboard. Values are selectable
// plain text; the counts come from the columns, the times read in the program's local time.
class PropsPane : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLabelWidth = 100;
    static constexpr int kMaxDdlHeight = 320;
    static constexpr std::chrono::milliseconds kCopiedNotice{2000};

    explicit PropsPane(QWidget* parent = nullptr);

    // The lines are built again only when the metadata or the columns changed.
    void present(bool tableOpen, const std::optional<DbTableMeta>& meta, const QList<DbColumnMeta>& columns);

    // The centred text shown instead of the facts, or "" while they are shown.
    QString placeholderText() const;
    // The labels of the lines in their order, and the value of one (a null text without that line).
    QStringList labels() const;
    QString value(const QString& label) const;
    // Null without a CREATE text.
    QAbstractButton* copyButton() const { return copy_; }
    QTextEdit* ddlBox() const { return ddl_; }
    void copyDdl();

  private:
    void rebuild();

    QStackedLayout* stack_;
    design::VirelLabel* placeholder_;
    QScrollArea* host_;
    RuledGrid* lines_ = nullptr;
    QAbstractButton* copy_ = nullptr;
    QTextEdit* ddl_ = nullptr;
    std::optional<DbTableMeta> meta_;
    QList<DbColumnMeta> columns_;
    bool built_ = false;
};

}  // namespace virel
