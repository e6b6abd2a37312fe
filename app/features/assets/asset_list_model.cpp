/*
 * Turns the stored assets, tags and links into the rows, groups and cards of a searchable list.
 * AssetListLoader starts a load, loadAssetListSource reads the repository and has
 * AssetListSource::make fold the search text on the pool, and the finished source is shared as
 * const. filterAssetList matches that folded text with an AssetSearchPattern, and assetCardData
 * fills in a single row. Rows are plain indexes into source.assets, so a result is valid only with
 * the source it was computed from. The matching follows SQLite's LIKE, with % and _ as wildcards.
 */
#include "app/features/assets/asset_list_model.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/domain/ports/asset_repository.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <string_view>

namespace virel {
namespace {

// Outside the code point range, so it never equals a character of the text.
constexpr char32_t kAnyOne = 0xFFFFFFFFu;

// SQLite reads the bound text as the UTF-8 Qt writes (a lone surrogate becomes U+FFFD there); reading it back
// gives the same characters the statement compares.
QString asStored(const QString& text) { return QString::fromUtf8(text.toUtf8()); }

// First place at or after from where the piece matches, or npos.
std::size_t findPiece(std::u32string_view text, std::u32string_view piece, std::size_t from) {
    // This also keeps the unsigned subtraction for the last start from wrapping around.
    if (piece.size() > text.size()) return std::u32string_view::npos;
    const bool plain = std::find(piece.begin(), piece.end(), kAnyOne) == piece.end();
    if (plain) return text.find(piece, from);
    const std::size_t last = text.size() - piece.size();
    // Tries each start up to the last one that still fits. For "a_c" in "xabc" the last start is
    // 1: place 0 fails on "x", place 1 matches because the wildcard takes "b". A start beyond the
    // last one ends in npos.
    for (std::size_t at = from; at <= last; ++at) {
        bool all = true;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] != kAnyOne && piece[i] != text[at + i]) {
                all = false;
                break;
            }
        }
        if (all) return at;
    }
    return std::u32string_view::npos;
}

}  // namespace

AssetSearchPattern::Folded AssetSearchPattern::fold(const QString& text) {
    Folded out;
    foldInto(text, out);
    return out;
}

// Appends to out without clearing it, so make() can lay many fields end to end in one buffer. Text
// and pattern both go through here, which is what makes them comparable character by character.
void AssetSearchPattern::foldInto(const QString& text, Folded& out) {
    out.reserve(out.size() + static_cast<std::size_t>(text.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        // A surrogate pair becomes one code point, so an underscore in the query matches an emoji
        // as a single character. A lone surrogate becomes U+FFFD, the same as asStored gives for
        // the query.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), *p++);
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        if (c == 0) break;
        // Only ASCII letters are folded, as SQLite's LIKE does by default: "Q" finds "q", but "É"
        // does not find "é".
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        out.push_back(c);
    }
}

AssetSearchPattern::AssetSearchPattern(const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        everything_ = true;
        return;
    }
    const Folded pattern = fold(asStored(trimmed));  // up to a U+0000, as SQLite reads it
    // A U+0000 in the query cuts off what follows and with it the free match at the end. "ab",
    // U+0000, "c" leaves the piece "ab", which must then end the text: "xab" matches, "abx" does
    // not. A pattern that ends in % stays open.
    lastPieceEndsText_ = trimmed.contains(QChar(0)) && (pattern.empty() || pattern.back() != U'%');
    Folded piece;
    // Splits the pattern at each %: "50%_a" gives the pieces "50" and any-character plus "a".
    // Empty pieces are skipped, so "%%" gives none and matches any text.
    for (char32_t c : pattern) {
        if (c == U'%') {
            if (!piece.empty()) pieces_.push_back(std::move(piece));
            // A moved-from string has an unspecified value; clearing it makes it a defined empty
            // piece again.
            piece.clear();
        } else {
            piece.push_back(c == U'_' ? kAnyOne : c);
        }
    }
    if (!piece.empty()) pieces_.push_back(std::move(piece));
}

// Takes each piece at its first place after the one before. The earliest place leaves the most
// text for the rest, so no backtracking is needed. For "a%b" in "cabb", "a" is found at 1 and "b"
// at 2; in "ba" nothing is left after "a". The text must already be folded.
bool AssetSearchPattern::matches(std::u32string_view text) const {
    if (everything_) return true;
    std::size_t at = 0;
    // Counts the pieces that may stand anywhere; a last piece tied to the end is checked
    // separately below.
    const std::size_t free = lastPieceEndsText_ && !pieces_.empty() ? pieces_.size() - 1 : pieces_.size();
    for (std::size_t i = 0; i < free; ++i) {
        const std::size_t found = findPiece(text, pieces_[i], at);
        if (found == std::u32string_view::npos) return false;
        at = found + pieces_[i].size();
    }
    if (free == pieces_.size()) return true;
    // The last piece at the very end, after the others.
    const Folded& last = pieces_.back();
    // The size comparison comes first so that the subtraction cannot wrap. The last piece must not
    // overlap the earlier ones: with "ab" taken up to 2 in the text "ab", a final "b" would start
    // at 1 and is refused.
    if (text.size() < last.size() || text.size() - last.size() < at) return false;
    // The search starts at the last place that fits, so exactly one position is compared.
    return findPiece(text, last, text.size() - last.size()) == text.size() - last.size();
}

std::shared_ptr<const AssetListSource> AssetListSource::make(QList<Asset> assets, QList<Tag> tags,
                                                             const QMap<QString, QList<Tag>>& tagsByAsset,
                                                             QList<AssetLink> links) {
    auto source = std::make_shared<AssetListSource>();
    source->assets = std::move(assets);
    source->tags = std::move(tags);
    source->links = std::move(links);
    const auto count = static_cast<std::size_t>(source->assets.size());
    source->indexOfId.reserve(source->assets.size());
    // Three fields per asset and one closing offset. Name, host and notes of asset i start at
    // entries 3i, 3i + 1 and 3i + 2, and the entry after each is its end. Name "Db", no host and
    // notes "x" give 0, 2, 2, 3.
    source->fieldStart.reserve(count * 3 + 1);
    source->hostPresent.reserve(count);
    qsizetype units = 0;
    for (const Asset& asset : std::as_const(source->assets)) {
        units += asset.name.size() + asset.host.value_or(QString()).size() + asset.notes.size();
    }
    // Code points never outnumber UTF-16 units, so this is the whole buffer.
    source->folded.reserve(static_cast<std::size_t>(units));
    auto mark = [&] { source->fieldStart.push_back(static_cast<std::uint32_t>(source->folded.size())); };
    mark();
    for (qsizetype i = 0; i < source->assets.size(); ++i) {
        const Asset& asset = std::as_const(source->assets)[i];
        AssetSearchPattern::foldInto(asset.name, source->folded);
        mark();
        if (asset.host) AssetSearchPattern::foldInto(*asset.host, source->folded);
        mark();
        AssetSearchPattern::foldInto(asset.notes, source->folded);
        mark();
        // A missing and an empty host both have a zero-length span; this flag tells them apart.
        source->hostPresent.push_back(asset.host ? 1 : 0);
        source->indexOfId.insert(asset.id, static_cast<int>(i));
    }
    // One entry per asset, empty for those without tags, so tagsOf can be indexed by row without a
    // lookup.
    source->tagsOf.resize(count);
    if (!tagsByAsset.isEmpty()) {
        for (qsizetype i = 0; i < source->assets.size(); ++i) {
            const auto found = tagsByAsset.constFind(std::as_const(source->assets)[i].id);
            if (found != tagsByAsset.constEnd()) source->tagsOf[static_cast<std::size_t>(i)] = *found;
        }
    }
    return source;
}

QCoro::Task<std::shared_ptr<const AssetListSource>> loadAssetListSource(std::shared_ptr<AssetRepository> repository) {
    // The assets are awaited first because the tag query needs their ids.
    QList<Asset> assets = co_await repository->listAssets();
    QStringList ids;
    ids.reserve(assets.size());
    for (const Asset& asset : std::as_const(assets)) ids.append(asset.id);
    // The three reads are queued together, so the database runs them back to back instead of waiting for this
    // thread to take each answer before it is handed the next question.
    QCoro::Task<QList<Tag>> readingTags = repository->listTags();
    QCoro::Task<QMap<QString, QList<Tag>>> readingTagsByAsset = repository->tagsForAssets(std::move(ids));
    QCoro::Task<QList<AssetLink>> readingLinks = repository->listLinks();
    // A failure here, or in reading the assets, reaches the caller and fails the load. Tags per
    // asset and links are optional: the catch below lets the list load without them.
    QList<Tag> tags = co_await std::move(readingTags);
    QMap<QString, QList<Tag>> tagsByAsset;
    QList<AssetLink> links;
    try {
        tagsByAsset = co_await std::move(readingTagsByAsset);
        links = co_await std::move(readingLinks);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("asset tags and links not loaded: ") + errorText(e));
        // Both are cleared together: if only the links fail, the tags per asset already read are
        // dropped as well.
        tagsByAsset.clear();
        links.clear();
    }
    // Folding thousands of texts is CPU work: off the UI thread.
    auto build = [assets = std::move(assets), tags = std::move(tags), tagsByAsset = std::move(tagsByAsset),
                  links = std::move(links)]() mutable {
        return AssetListSource::make(std::move(assets), std::move(tags), tagsByAsset, std::move(links));
    };
    QFuture<std::shared_ptr<const AssetListSource>> building = runOnPool(std::move(build));
    co_return co_await building;
}

// Narrows in steps: the query gives searchResult, category and database type give shown, and the
// selected tags affect the groups only. Links are resolved against searchResult, so a panel hidden
// by its category still counts.
AssetListResult filterAssetList(const AssetListSource& source, const AssetListFilter& filter) {
    AssetListResult result;
    const AssetSearchPattern pattern(filter.query);
    const auto count = static_cast<int>(source.assets.size());
    // Answers whether a row is in the search result without searching the list for each link end.
    std::vector<char> inResult(static_cast<std::size_t>(count), 0);
    // Rows are appended in ascending order, which the binary search in assetCardData depends on.
    result.searchResult.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (pattern.matchesEverything() || pattern.matches(source.field(i, AssetListSource::Field::name)) ||
            (source.hasHost(i) && pattern.matches(source.field(i, AssetListSource::Field::host))) ||
            pattern.matches(source.field(i, AssetListSource::Field::notes))) {
            result.searchResult.append(i);
            inResult[at] = 1;
        }
    }
    for (int i : std::as_const(result.searchResult)) {
        const Asset& asset = source.assets[i];
        if (!matches(filter.category, asset.type)) continue;
        if (filter.dbType && asset.type != *filter.dbType) continue;
        result.shown.append(i);
    }

    // A panel end is a panel of the search result; the other end may be any id.
    auto isPanel = [&](const QString& id) {
        const auto it = source.indexOfId.constFind(id);
        return it != source.indexOfId.constEnd() && inResult[static_cast<std::size_t>(*it)] &&
               source.assets[*it].type == AssetType::baota;
    };
    for (const AssetLink& link : source.links) {
        if (link.relation != QLatin1String("baota_on") && link.relation != QLatin1String("related")) continue;
        QString panel;
        QString other;
        // The from end is asked first, so a link between two panels treats that one as the panel.
        if (isPanel(link.fromAssetId)) {
            panel = link.fromAssetId;
            other = link.toAssetId;
        } else if (isPanel(link.toAssetId)) {
            panel = link.toAssetId;
            other = link.fromAssetId;
        } else {
            continue;
        }
        if (panel == other) continue;
        result.meta.linkedByPanel.insert(panel, other);
        result.meta.panelsByAsset[other].append(panel);
    }

    // Starting with one empty group per type fixes the order on screen, whatever order the assets
    // come in.
    std::vector<AssetGroup> groups;
    for (AssetType type : kAssetGroupOrder) groups.push_back(AssetGroup{type, {}});
    for (int i : std::as_const(result.shown)) {
        if (!filter.selectedTagIds.isEmpty()) {
            const QList<Tag>& tags = source.tagsOf[static_cast<std::size_t>(i)];
            // One shared tag is enough: with tags A and B selected, an asset that has only B
            // stays.
            const bool any = std::any_of(tags.begin(), tags.end(),
                                         [&](const Tag& tag) { return filter.selectedTagIds.contains(tag.id); });
            if (!any) continue;
        }
        const AssetType type = source.assets[i].type;
        for (AssetGroup& group : groups) {
            if (group.type == type) {
                group.rows.append(i);
                break;
            }
        }
    }
    for (AssetGroup& group : groups) {
        if (!group.rows.isEmpty()) result.groups.push_back(std::move(group));
    }

    // Since shown ignores the tags, the two empty cases can be told apart: no shown rows gives the
    // guide, while rows that all fail the tag selection give noMatch.
    if (result.shown.isEmpty()) {
        result.body = AssetListResult::Body::guide;
    } else if (result.groups.empty()) {
        result.body = AssetListResult::Body::noMatch;
    } else {
        result.body = AssetListResult::Body::list;
    }
    return result;
}

// The row is not range-checked and has to come from a result of the same source.
AssetCardData assetCardData(const AssetListSource& source, const AssetListResult& result, int row) {
    AssetCardData card;
    card.asset = source.assets[row];
    card.tags = source.tagsOf[static_cast<std::size_t>(row)];
    // Only assets of the search result are named on a card.
    auto inResult = [&](const QString& id) -> const Asset* {
        const auto it = source.indexOfId.constFind(id);
        if (it == source.indexOfId.constEnd()) return nullptr;
        if (!std::binary_search(result.searchResult.begin(), result.searchResult.end(), *it)) return nullptr;
        return &source.assets[*it];
    };
    for (const QString& panelId : result.meta.panelsByAsset.value(card.asset.id)) {
        if (const Asset* panel = inResult(panelId)) card.linkedPanels.append(*panel);
    }
    const auto linked = result.meta.linkedByPanel.constFind(card.asset.id);
    if (linked != result.meta.linkedByPanel.constEnd()) {
        // linkedHost takes the other end whatever its type, and stays unset if the search result
        // does not contain it.
        if (const Asset* other = inResult(*linked)) card.linkedHost = *other;
    }
    return card;
}

void AssetListLoader::ensureLoaded(std::shared_ptr<AssetRepository> repository, int refreshTick, bool force) {
    // Neither pointer ordering before the other means both share one owner. The expired check is
    // needed because an unset weak pointer would otherwise count as equal to a null repository.
    const bool sameRepository =
        !repository_.expired() && !repository_.owner_before(repository) && !repository.owner_before(repository_);
    // The tick is stored when a load starts, so a repeated call does nothing while that load runs,
    // and also after it failed, until the tick changes or force is set.
    if (!force && sameRepository && tick_ == refreshTick) return;
    repository_ = repository;
    tick_ = refreshTick;
    // A new number makes loads still under way outdated; run() compares it when it resumes.
    const quint64 generation = ++generation_;
    // Set before run() starts, since run() is what clears it again.
    loading_ = true;
    run(std::move(repository), generation);
}

QCoro::Task<void> AssetListLoader::run(std::shared_ptr<AssetRepository> repository, quint64 generation) {
    // The loader may be destroyed while the load is suspended; the guarded pointer then turns
    // null.
    QPointer<AssetListLoader> self(this);
    std::shared_ptr<const AssetListSource> source;
    try {
        QCoro::Task<std::shared_ptr<const AssetListSource>> loading = loadAssetListSource(std::move(repository));
        source = co_await std::move(loading);
    } catch (const std::exception& e) {
        // The list keeps what it shows (or its progress indicator) until a later load succeeds.
        logWarn(QStringLiteral("assets not loaded: ") + errorText(e));
    }
    // The pointer is tested first because generation_ belongs to the loader. If load 1 finishes
    // after load 2 began, it leaves here without clearing loading_, which now stands for load 2.
    if (!self || generation != generation_) co_return;
    loading_ = false;
    if (!source) co_return;
    source_ = std::move(source);
    // Emitted last, so a slot already finds the new source and loading_ set to false.
    emit loaded();
}

}  // namespace virel
