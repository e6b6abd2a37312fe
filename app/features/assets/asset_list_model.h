#pragma once

#include "app/domain/entities/asset.h"
#include "app/domain/entities/asset_link.h"
#include "app/domain/entities/tag.h"
#include "app/features/assets/asset_type_ui.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

class AssetRepository;

// The repository's search rule, answered from memory: a query that is blank after trimming keeps every asset;
// otherwise an asset is kept when its name, host or notes is LIKE "%" + trimmed query + "%" as SQLite reads it:
// "%" any run of characters, "_" exactly one code point, ASCII letters in either case and nothing else folded,
// each text (and the pattern) ending at its first NUL, since SQLite's LIKE reads them as C strings.
class AssetSearchPattern {
  public:
    // The text an asset field is matched as (folded once per load).
    using Folded = std::u32string;
    static Folded fold(const QString& text);
    // Appends the folded text to out (many fields share one buffer).
    static void foldInto(const QString& text, Folded& out);

    explicit AssetSearchPattern(const QString& query);

    bool matchesEverything() const { return everything_; }
    bool matches(std::u32string_view text) const;

  private:
    bool everything_ = false;
    // The pieces between the "%" signs; kAnyOne stands for "_". The pattern always begins with "%", and it
    // ends with one too, so the pieces are found one after the other, each at its first place after the
    // previous one...
    std::vector<Folded> pieces_;
    // ... unless the query holds U+0000: SQLite reads the pattern only up to it, so the "%" the repository
    // puts after the query is cut off too, and the last piece must then end the text.
    bool lastPieceEndsText_ = false;
};

// Everything the list shows, read once per refresh value: every asset in repository order (sort order, then
// name), the tags, each asset's tags and the links.
struct AssetListSource {
    QList<Asset> assets;
    QList<Tag> tags;
    std::vector<QList<Tag>> tagsOf;  // by asset index
    QList<AssetLink> links;
    QHash<QString, int> indexOfId;

    // The searchable fields of an asset, folded; a missing host never matches.
    enum class Field { name, host, notes };
    std::u32string_view field(int asset, Field which) const {
        const std::size_t at = static_cast<std::size_t>(asset) * 3 + static_cast<std::size_t>(which);
        return std::u32string_view(folded).substr(fieldStart[at], fieldStart[at + 1] - fieldStart[at]);
    }
    bool hasHost(int asset) const { return hostPresent[static_cast<std::size_t>(asset)] != 0; }

    // Builds the folded fields and the index from assets, tags and links.
    static std::shared_ptr<const AssetListSource> make(QList<Asset> assets, QList<Tag> tags,
                                                       const QMap<QString, QList<Tag>>& tagsByAsset,
                                                       QList<AssetLink> links);

  private:
    // Every field of every asset, folded, one after the other in one buffer (name, host, notes by asset index):
    // one allocation instead of three per asset, and a search that walks memory in order.
    AssetSearchPattern::Folded folded;
    std::vector<std::uint32_t> fieldStart;  // 3 * assets + 1 offsets into folded
    std::vector<char> hostPresent;
};

// Reads the source: the assets and the tags, then each asset's tags and the links. When the second step fails
// the list still shows, without tags and links.
QCoro::Task<std::shared_ptr<const AssetListSource>> loadAssetListSource(std::shared_ptr<AssetRepository> repository);

struct AssetListFilter {
    QString query;
    AssetCategoryFilter category = AssetCategoryFilter::all;
    std::optional<AssetType> dbType;
    QSet<QString> selectedTagIds;
};

// The links of the listed assets (their tags are the source's tagsOf, read once per load).
struct AssetListMeta {
    // Asset id -> the ids of the panels linked to it, in link order.
    QHash<QString, QStringList> panelsByAsset;
    // Panel id -> the id of the asset linked to it.
    QHash<QString, QString> linkedByPanel;
};

// One card's fields.
struct AssetCardData {
    Asset asset;
    QList<Tag> tags;
    QList<Asset> linkedPanels;
    std::optional<Asset> linkedHost;
};

struct AssetGroup {
    AssetType type;
    QList<int> rows;  // asset indexes in the source, in repository order
};

// What one state of the filters shows.
struct AssetListResult {
    enum class Body { guide, noMatch, list };

    Body body = Body::guide;
    QList<int> searchResult;  // every asset of the search, in order
    QList<int> shown;         // of those, the ones of the category and database type
    std::vector<AssetGroup> groups;
    AssetListMeta meta;
};

// Search, category and database type, then the link and tag metadata of the shown assets, then the tag
// filter (any of the selected tags) and the groups in their fixed order.
AssetListResult filterAssetList(const AssetListSource& source, const AssetListFilter& filter);

// The card of one listed asset: linked assets that the search excludes are left out.
AssetCardData assetCardData(const AssetListSource& source, const AssetListResult& result, int row);

// Keeps the newest source of a repository and refresh value: a load that a newer one replaced never arrives.
class AssetListLoader : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Starts a load unless the newest one is for the same repository and tick (force: always).
    void ensureLoaded(std::shared_ptr<AssetRepository> repository, int refreshTick, bool force = false);

    // The newest source that finished, or nullptr while none has.
    std::shared_ptr<const AssetListSource> source() const { return source_; }
    bool isLoading() const { return loading_; }

  signals:
    void loaded();

  private:
    QCoro::Task<void> run(std::shared_ptr<AssetRepository> repository, quint64 generation);

    std::weak_ptr<AssetRepository> repository_;
    std::optional<int> tick_;
    quint64 generation_ = 0;
    bool loading_ = false;
    std::shared_ptr<const AssetListSource> source_;
};

}  // namespace virel
