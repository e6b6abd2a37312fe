#pragma once

#include "app/domain/entities/tag.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;

namespace virel {

namespace design {
class CategoryChip;
class VirelButton;
}  // namespace design

class ProviderContainer;

// The assets page's filters above its list: the search field with "新建", the category chips, the database-type
// chips (shown under "数据库") and the tag chips (shown when tags exist). It writes what the user picks to the
// filter providers and follows them, so a held search text or choice shows on a new bar; the page reads the
// providers for its list.
class AssetsFilterBar : public QWidget {
    Q_OBJECT
  public:
    // The page's side margin, which the rows keep inside them.
    static constexpr int kSide = 12;

    AssetsFilterBar(ProviderContainer& container, std::function<void()> onCreate, QWidget* parent = nullptr);

    // The tags of the loaded assets, one chip each; none hides the row.
    void setTags(const QList<Tag>& tags);

    QLineEdit* searchField() const { return search_; }
    design::VirelButton* createButton() const { return create_; }
    QList<design::CategoryChip*> categoryChips() const { return categoryChips_; }
    QList<design::CategoryChip*> databaseChips() const { return databaseChips_; }
    QList<design::CategoryChip*> tagChips() const { return tagChips_; }
    QScrollArea* categoryRow() const { return categoryRow_; }
    QScrollArea* databaseRow() const { return databaseRow_; }
    QScrollArea* tagRow() const { return tagRow_; }

  private:
    void syncSearchField();
    void syncChips();

    ProviderContainer& container_;
    QLineEdit* search_;
    design::VirelButton* create_;
    QList<design::CategoryChip*> categoryChips_;
    QScrollArea* categoryRow_;
    QScrollArea* databaseRow_;
    QList<design::CategoryChip*> databaseChips_;
    QScrollArea* tagRow_;
    QWidget* tagRowContent_;
    QList<design::CategoryChip*> tagChips_;
    QList<Tag> chipTags_;
};

}  // namespace virel
