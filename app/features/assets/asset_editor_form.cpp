/*
 * Builds the form for creating or editing one asset and keeps its widgets in step with a few state
 * members: type, credential kind, HTTPS, open-after-save and link target. The constructor creates
 * and connects the widgets and ends with refresh(); the setters change a member and call
 * refresh(), which rewrites visibility, captions and choices from that state and emits changed.
 * User input travels the other way, through signal handlers into the same members. Texts stay in
 * the fields, where validate() reads them. Signal blockers, a flag and an equality check keep
 * refresh()'s own writes from coming back as input.
 */
#include "app/features/assets/asset_editor_form.h"

#include "app/features/assets/asset_type_ui.h"
#include "app/features/assets/integer_text.h"
#include "app/features/assets/type_pick_card.h"
#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace virel {
namespace {

// A choice that the wheel changes only once it has the focus: scrolling the form over it must not quietly switch
// the credential kind or the link. The wheel then scrolls the form instead.
class FormChoice : public QComboBox {
  public:
    explicit FormChoice(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus()) {
            // An ignored wheel event is passed on to the parent widget, which is how the
            // surrounding scroll area gets it.
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }
};

constexpr int kEditorFieldHeight = 34;
constexpr int kRowGap = 10;
// The mask character only matters while a field's echo mode hides its text, so a token shown in
// Normal mode is not affected.
const QString kMaskStyle = QStringLiteral("QLineEdit { lineedit-password-character: 8226; }");

QLineEdit* lineField(QWidget* parent, const QString& objectName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setMinimumHeight(kEditorFieldHeight);
    return field;
}

QPlainTextEdit* textArea(QWidget* parent, const QString& objectName, int lines) {
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    // Tab moves on to the next field instead of inserting a tab character into the text.
    field->setTabChangesFocus(true);
    // The height is fixed from the font at construction and does not follow a later font change.
    // With a line spacing of 16, four lines give 4 * 16 + 14 = 78 pixels.
    const int lineHeight = QFontMetrics(field->font()).lineSpacing();
    field->setFixedHeight(lines * lineHeight + 14);
    return field;
}

}  // namespace

int defaultPort(AssetType type) {
    // There is no default label, so a compiler that checks enum switches can point out a type
    // added without a port. The return after the switch covers a value that no case names.
    switch (type) {
        case AssetType::host:
            return 22;
        case AssetType::mysql:
            return 3306;
        case AssetType::postgres:
            return 5432;
        case AssetType::redis:
            return 6379;
        case AssetType::note:
            return 0;
        case AssetType::baota:
            return 8888;
    }
    return 0;
}

bool isSchemeAddress(const QString& host) {
    const QString trimmed = host.trimmed();
    return trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"));
}

bool isPlainHostText(const QString& host) {
    for (const QChar c : host) {
        // A colon is allowed, so an IPv6 address such as "::1" passes. Empty text passes too;
        // validate() has refused it before it asks here.
        if (c == u'/' || c == u'?' || c == u'#' || c == u'@' || c == u'\\' || c.isSpace()) return false;
    }
    return true;
}

// Widgets join the column in the order they appear on screen. The signals are connected only after
// the widgets are filled, so adding the credential kinds does not reach setCredentialKind, and
// refresh() comes last because it touches nearly all of these widgets.
AssetEditorForm::AssetEditorForm(bool editing, QWidget* parent) : QWidget(parent), editing_(editing) {
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(kRowGap);

    badge_ = new design::TypeBadge(assetKind(type_), false, this);
    column->addWidget(badge_, 0, Qt::AlignLeft);

    name_ = lineField(this, QStringLiteral("assetName"));
    addRow(QStringLiteral("名称"), name_);
    host_ = lineField(this, QStringLiteral("assetHost"));
    addRow(QStringLiteral("地址 / IP"), host_);
    port_ = lineField(this, QStringLiteral("assetPort"));
    port_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addRow(QStringLiteral("端口"), port_);
    https_ = new QCheckBox(QStringLiteral("HTTPS"), this);
    https_->setObjectName(QStringLiteral("assetHttps"));
    column->addWidget(https_);
    username_ = lineField(this, QStringLiteral("assetUsername"));
    addRow(QStringLiteral("用户名"), username_);
    database_ = lineField(this, QStringLiteral("assetDatabase"));
    addRow(QStringLiteral("数据库名"), database_);
    notes_ = textArea(this, QStringLiteral("assetNotes"), 2);
    addRow(QStringLiteral("备注"), notes_);

    credHeading_ = new design::VirelLabel(QStringLiteral("凭据"), design::interfaceFont(13, 600),
                                          design::VirelColorRole::text, this);
    credHeading_->setObjectName(QStringLiteral("assetCredentialHeading"));
    column->addWidget(credHeading_);
    credKindChoice_ = new FormChoice(this);
    credKindChoice_->setObjectName(QStringLiteral("assetCredentialKind"));
    // The enum value travels as item data, so the handler and refresh() find a kind by its data
    // and not by its position in the list.
    credKindChoice_->addItem(QStringLiteral("密码"), static_cast<int>(CredentialKind::password));
    credKindChoice_->addItem(QStringLiteral("SSH 私钥"), static_cast<int>(CredentialKind::privateKey));
    credKindChoice_->addItem(QStringLiteral("Token"), static_cast<int>(CredentialKind::token));
    addRow(QStringLiteral("类型"), credKindChoice_);

    // Both secret fields live in one box and so share one row and one caption; refresh() shows the
    // field that fits the credential kind.
    secretBox_ = new QWidget(this);
    auto* secretColumn = new QVBoxLayout(secretBox_);
    secretColumn->setContentsMargins(0, 0, 0, 0);
    secretColumn->setSpacing(0);
    secretLine_ = lineField(secretBox_, QStringLiteral("assetSecret"));
    secretLine_->setStyleSheet(kMaskStyle);
    secretKey_ = textArea(secretBox_, QStringLiteral("assetSecretKey"), 4);
    // A private key leaves no copy of itself in an undo stack.
    secretKey_->setUndoRedoEnabled(false);
    secretColumn->addWidget(secretLine_);
    secretColumn->addWidget(secretKey_);
    addRow(QStringLiteral("密码"), secretBox_);
    passphrase_ = lineField(this, QStringLiteral("assetPassphrase"));
    passphrase_->setEchoMode(QLineEdit::Password);
    passphrase_->setStyleSheet(kMaskStyle);
    addRow(QStringLiteral("私钥口令"), passphrase_);

    tag_ = lineField(this, QStringLiteral("assetTag"));
    addRow(QStringLiteral("标签"), tag_);
    linkChoice_ = new FormChoice(this);
    linkChoice_->setObjectName(QStringLiteral("assetLink"));
    addRow(QStringLiteral("关联资产"), linkChoice_);
    open_ = new QCheckBox(this);
    open_->setObjectName(QStringLiteral("assetOpenAfterSave"));
    column->addWidget(open_);
    column->addStretch(1);

    connect(host_, &QLineEdit::textChanged, this, [this] {
        // The port field and the HTTPS switch follow a panel's address as it is typed.
        if (type_ == AssetType::baota) refresh();
    });
    connect(https_, &QCheckBox::toggled, this, [this](bool on) { useHttps_ = on; });
    connect(open_, &QCheckBox::toggled, this, [this](bool on) {
        openAfterSave_ = on;
        emit changed();
    });
    // This also fires when refresh() sets the index. The kind then equals credKind_, so
    // setCredentialKind returns at once and the two do not call each other endlessly.
    connect(credKindChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        setCredentialKind(static_cast<CredentialKind>(credKindChoice_->itemData(index).toInt()));
    });
    connect(linkChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (rebuildingChoice_ || index < 0) return;
        const QVariant id = linkChoice_->itemData(index);
        // The "不关联" entry carries an invalid QVariant, which becomes nullopt: no link.
        linkTargetId_ = id.isNull() ? std::nullopt : std::optional<QString>(id.toString());
    });
    refresh();
}

// Caption and field go into a box of their own, so hiding the box hides both and leaves no gap in
// the column. The cast relies on the constructor having installed a QVBoxLayout first. The entry
// in rows_ is what labelOf and setRowVisible search later.
QWidget* AssetEditorForm::addRow(const QString& label, QWidget* field) {
    auto* box = new QWidget(this);
    auto* rowColumn = new QVBoxLayout(box);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(4);
    auto* caption =
        new design::VirelLabel(label, design::interfaceFont(12), design::VirelColorRole::textSecondary, box);
    rowColumn->addWidget(caption);
    field->setParent(box);
    rowColumn->addWidget(field);
    static_cast<QVBoxLayout*>(layout())->addWidget(box);
    rows_.append({box, caption, field});
    return box;
}

design::VirelLabel* AssetEditorForm::labelOf(const QWidget* field) const {
    for (const Row& row : rows_) {
        // The secret's row records secretBox_, so its two inner fields are mapped to that row's
        // caption by hand.
        if (row.field == field || (row.field == secretBox_ && (field == secretLine_ || field == secretKey_))) {
            return row.label;
        }
    }
    return nullptr;
}

void AssetEditorForm::setRowLabel(QWidget* field, const QString& label) {
    if (design::VirelLabel* caption = labelOf(field)) caption->setText(label);
}

// Only a widget that was passed to addRow has a row. The check boxes, the credential heading and
// the two inner secret fields have none and are shown or hidden directly. A hidden field keeps its
// text.
void AssetEditorForm::setRowVisible(QWidget* field, bool visible) {
    for (const Row& row : rows_) {
        if (row.field == field) row.box->setVisible(visible);
    }
}

QList<Asset> AssetEditorForm::linkOptions() const {
    // A panel can be linked to a host only; the other types are offered the candidates unfiltered.
    if (type_ != AssetType::baota) return linkCandidates_;
    QList<Asset> hosts;
    for (const Asset& a : linkCandidates_) {
        if (a.type == AssetType::host) hosts.append(a);
    }
    return hosts;
}

// Typed texts, the port included, stay as they are, so a caller that wants defaultPort(type) has
// to write it into the port field. A link target that the new type does not offer is dropped
// during the refresh.
void AssetEditorForm::setType(AssetType type) {
    type_ = type;
    refresh();
}

void AssetEditorForm::setCredentialKind(CredentialKind kind) {
    if (kind == credKind_) return;
    // The typed secret moves to the field of the new kind; the old field keeps nothing (setText also drops the
    // line's undo history, which clear() would extend with the removed text).
    const QString typed = secretText();
    // The secret has to be read before this assignment, because secretText() picks its field by
    // credKind_.
    credKind_ = kind;
    if (kind == CredentialKind::privateKey) {
        secretKey_->setPlainText(typed);
        secretLine_->setText(QString());
    } else {
        secretLine_->setText(typed);
        secretKey_->setPlainText(QString());
    }
    refresh();
}

void AssetEditorForm::setUseHttps(bool on) {
    useHttps_ = on;
    refresh();
}

void AssetEditorForm::setOpenAfterSave(bool on) {
    openAfterSave_ = on;
    refresh();
}

// Candidates and target are stored together before the refresh: a target that is not among the
// options would be dropped there.
void AssetEditorForm::setLinkCandidates(QList<Asset> candidates, std::optional<QString> target) {
    linkCandidates_ = std::move(candidates);
    linkTargetId_ = std::move(target);
    refresh();
}

QString AssetEditorForm::secretText() const {
    return credKind_ == CredentialKind::privateKey ? secretKey_->toPlainText() : secretLine_->text();
}

QString AssetEditorForm::passphraseText() const { return passphrase_->text(); }

// Both secret fields are emptied whichever kind is current. No refresh follows and changed is not
// emitted.
void AssetEditorForm::wipeSecrets() {
    secretLine_->setText(QString());
    secretKey_->setPlainText(QString());
    passphrase_->setText(QString());
}

bool AssetEditorForm::panelWithSchemeAddress() const {
    return type_ == AssetType::baota && isSchemeAddress(host_->text());
}

// The checks run in the order name, address, port, secret, and the first failure is returned;
// nullopt means the form can be saved. A note needs a name only.
std::optional<QString> AssetEditorForm::validate() const {
    if (name_->text().trimmed().isEmpty()) return QStringLiteral("请填写显示名称");
    if (type_ != AssetType::note) {
        if (host_->text().trimmed().isEmpty()) return QStringLiteral("请填写地址 / IP");
        // A panel's host becomes the host part of its web address: text that would be read as a path, query,
        // fragment or user information there is refused (a full address with its scheme is checked on opening).
        if (type_ == AssetType::baota && !panelWithSchemeAddress() && !isPlainHostText(host_->text().trimmed())) {
            return QStringLiteral("地址无效（不能含 / ? # @ \\ 或空格）");
        }
        // An address with a scheme brings its own port and its port row is hidden, so whatever
        // that field still holds is not checked. Otherwise "1" and "65535" pass, while "0",
        // "65536" and text without a number are refused.
        if (!panelWithSchemeAddress()) {
            const std::optional<int> port = readIntegerText(port_->text().trimmed());
            if (!port || *port < 1 || *port > 65535) return QStringLiteral("端口无效（1–65535）");
        }
    }
    // Blanks count as a secret: only an empty field is missing one.
    if (!editing_ && type_ != AssetType::note && secretText().isEmpty()) {
        return QStringLiteral("请填写登录密码或密钥（会加密保存）");
    }
    return std::nullopt;
}

void AssetEditorForm::rebuildLinkChoice() {
    const QList<Asset> options = linkOptions();
    // A target the options no longer hold is dropped: the save writes what the choice shows.
    bool found = false;
    for (const Asset& a : options) found = found || (linkTargetId_ && a.id == *linkTargetId_);
    if (!found) linkTargetId_.reset();

    // Clearing and refilling the choice emits index changes. Without the flag, adding the first
    // entry would select index 0, and the handler would reset linkTargetId_ before the loop below
    // could look for it.
    rebuildingChoice_ = true;
    linkChoice_->clear();
    linkChoice_->addItem(QStringLiteral("不关联"), QVariant());
    int current = 0;
    for (const Asset& a : options) {
        // A panel's options are all hosts, so the name is enough; elsewhere types are mixed and
        // the type label tells them apart.
        const QString label =
            type_ == AssetType::baota ? a.name : a.name + QStringLiteral(" · ") + assetTypeLabel(a.type);
        linkChoice_->addItem(label, a.id);
        // The entry just added is the last one. With options A and B and target B, the count is 3
        // after adding B, so index 2 is selected; without a target it stays at 0, "不关联".
        if (linkTargetId_ && a.id == *linkTargetId_) current = linkChoice_->count() - 1;
    }
    linkChoice_->setCurrentIndex(current);
    rebuildingChoice_ = false;
}

// Runs after each state change and may be called repeatedly: it derives everything from the
// members and the address text and never writes the address, so typing there does not loop.
void AssetEditorForm::refresh() {
    const bool panel = type_ == AssetType::baota;
    const bool note = type_ == AssetType::note;
    const bool scheme = panelWithSchemeAddress();
    badge_->setKind(assetKind(type_));

    setRowVisible(host_, !note);
    setRowLabel(host_, panel ? QStringLiteral("面板地址") : QStringLiteral("地址 / IP"));
    setRowVisible(port_, !note && !scheme);
    https_->setVisible(panel);
    // With a scheme in the address the switch is greyed out, but useHttps_ keeps its value for
    // when the scheme is removed.
    https_->setEnabled(!scheme);
    {
        const QSignalBlocker block(https_);
        https_->setChecked(useHttps_);
    }
    setRowVisible(username_, type_ != AssetType::redis && !note);
    setRowLabel(username_, panel ? QStringLiteral("面板用户名") : QStringLiteral("用户名"));
    setRowVisible(database_, type_ == AssetType::mysql || type_ == AssetType::postgres);

    credHeading_->setVisible(!note);
    credHeading_->setText(panel ? QStringLiteral("面板密码") : QStringLiteral("凭据"));
    setRowVisible(credKindChoice_, !note && !panel);
    credKindChoice_->setCurrentIndex(credKindChoice_->findData(static_cast<int>(credKind_)));
    const bool key = credKind_ == CredentialKind::privateKey;
    setRowVisible(secretBox_, !note);
    secretLine_->setVisible(!key);
    secretKey_->setVisible(key);
    // A password is masked, a token stays readable while it is typed.
    secretLine_->setEchoMode(credKind_ == CredentialKind::password ? QLineEdit::Password : QLineEdit::Normal);
    // When editing, an empty secret means that the stored one stays, which is also why validate()
    // accepts it then.
    setRowLabel(secretBox_, editing_ ? QStringLiteral("密码/密钥（留空不变）")
                                     : (key ? QStringLiteral("私钥") : QStringLiteral("密码")));
    setRowVisible(passphrase_, key && !note);

    setRowLabel(linkChoice_, panel ? QStringLiteral("关联主机") : QStringLiteral("关联资产"));
    rebuildLinkChoice();

    open_->setVisible(!editing_ && !note);
    open_->setText(type_ == AssetType::host ? QStringLiteral("保存后打开 SSH")
                   : panel                  ? QStringLiteral("保存后打开面板")
                                            : QStringLiteral("保存后打开查询"));
    {
        // Unblocked, the toggle handler would emit changed a second time, in the middle of the
        // refresh.
        const QSignalBlocker block(open_);
        open_->setChecked(openAfterSave_);
    }
    // Emitted last, so listeners see a finished form. A slot that answers by calling setType,
    // setUseHttps, setOpenAfterSave or setLinkCandidates would refresh again without end, since
    // these do not check for an unchanged value.
    emit changed();
}

}  // namespace virel
