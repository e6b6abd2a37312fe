#pragma once

#include "app/domain/entities/asset.h"
#include "app/features/assets/asset_list_model.h"
#include "app/features/assets/asset_quick_actions.h"
#include "app/features/assets/assets_filter_bar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace virel {

namespace design {
class EmptyGuide;
class VirelLabel;
}  // namespace design

class AssetListView;
class AssetRepository;
class ProviderContainer;

// The list of the user's assets: a search field with "新建", the category chips, the database-type chips (under
// "数据库"), the tag chips (when tags exist) and the assets grouped by type. Its search text, category, database
// type and tag selection live in providers, so they survive a lock and a rebuild of this page; a new page shows
// the held search text in its field. The data is read once per refresh value and every keystroke is answered
// from memory.
class AssetsPage : public QWidget {
    Q_OBJECT
  public:
    enum class Body { loading, error, guide, noMatch, list };

    explicit AssetsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~AssetsPage() override;

    Body body() const { return body_; }
    QString errorText() const;
    AssetsFilterBar* filterBar() const { return filterBar_; }
    QLineEdit* searchField() const { return filterBar_->searchField(); }
    design::VirelButton* createButton() const { return filterBar_->createButton(); }
    QList<design::CategoryChip*> categoryChips() const { return filterBar_->categoryChips(); }
    // "全部库", "MySQL", "PostgreSQL", "Redis"; shown only under "数据库".
    QList<design::CategoryChip*> databaseChips() const { return filterBar_->databaseChips(); }
    bool databaseChipsShown() const;
    QList<design::CategoryChip*> tagChips() const { return filterBar_->tagChips(); }
    // The rows the category and tag chips scroll in, sideways (by the wheel too).
    QScrollArea* categoryRow() const { return filterBar_->categoryRow(); }
    QScrollArea* tagRow() const { return filterBar_->tagRow(); }
    design::EmptyGuide* emptyGuide() const { return guide_; }
    AssetListView* listView() const { return list_; }
    QString noMatchText() const;
    // What the list shows now (groups, cards by the model), when data is loaded.
    const AssetListResult& result() const { return result_; }
    std::shared_ptr<const AssetListSource> source() const;

  private:
    void followRepository();
    QCoro::Task<void> awaitRepository(quint64 generation);
    void reload(bool force);
    // fromTop: a new query or filter, whose first results belong at the top of the list.
    void applyFilter(bool fromTop);
    void runCommand(const AssetCardData& data, AssetCardCommand command);
    void openCreate();
    void showBody(Body body);

    ProviderContainer& container_;
    std::shared_ptr<AssetRepository> repository_;
    quint64 repositoryGeneration_ = 0;
    AssetListLoader* loader_;
    AssetListResult result_;
    Body body_ = Body::loading;

    AssetsFilterBar* filterBar_;
    QStackedWidget* stack_;
    QWidget* loadingPane_;
    design::VirelLabel* error_;
    design::EmptyGuide* guide_;
    design::VirelLabel* noMatch_;
    AssetListView* list_;
};

// The new-asset action of the page's "新建", its empty guide and the shell: the editor for a new asset over
// context's window behind a dimmed cover (a tap outside dismisses it), then, after a save and while context
// still lives, completeAssetEditor. Completes when all is done; never fails.
QCoro::Task<void> createAsset(QPointer<QWidget> context, ProviderContainer& container);

// After the editor saved: raises the refresh counter, then opens the saved asset when the outcome carries one
// (a panel in the server-panel dialog, a host over SSH without replacing a changed key, a database in its
// screen, a note not at all). A failure shows "已保存，连接失败：" and the error's text on the danger colour for
// 4 s over the context's window; the asset stays saved. Never fails.
QCoro::Task<void> completeAssetEditor(QPointer<QWidget> context, ProviderContainer& container,
                                      std::optional<Asset> savedAsset);

}  // namespace virel
