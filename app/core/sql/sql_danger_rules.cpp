#include "app/core/sql/sql_danger_rules.h"

#include "app/core/sql/sql_function_table.h"
#include "app/core/sql/sql_guard.h"
#include "app/core/sql/sql_spelled_names.h"
#include "app/core/text/text_pattern.h"

#include <QSet>

#include <initializer_list>

namespace virel {

namespace {

using Tokens = QList<SqlToken>;

// Reads of server files, programs run by the server, stalls and server-wide settings, wherever they stand,
// also inside a string literal (a false alarm there is safe). A call counts whatever follows its parenthesis:
// load_file('/etc/passwd') is the usual form.
const TextPattern& dangerousAnywhere() {
    static const auto* re = new TextPattern(
        QStringLiteral(R"(\b(?:(?:into\s+(?:out|dump)file|copy\s+\S+\s+from\s+program|xp_cmdshell|sp_oacreate|)"
                       R"(dblink_exec|set\s+(?:global|persist))\b|)"
                       R"((?:load_file|pg_read_file|lo_import|sleep|benchmark|pg_sleep)\s*\())"),
        QRegularExpression::CaseInsensitiveOption);
    return *re;
}

// A write or administration keyword as a statement's first word.
const TextPattern& writeHead() {
    static const auto* re = new TextPattern(
        QStringLiteral(R"(^\s*(drop|truncate|alter|delete|update|insert|replace|create|grant|revoke|call|exec|)"
                       R"(execute|load|import|attach|detach|do|merge|copy|vacuum|reindex|analyze|rename|comment|)"
                       R"(handler|lock|unlock|kill|shutdown|prepare|deallocate|purge|reset|start|stop|xa|change|)"
                       R"(flush|optimize|repair|install|uninstall)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return *re;
}

const TextPattern& cteWrite() {
    static const auto* re = new TextPattern(QStringLiteral(R"(^\s*with\b[\s\S]*\b(insert|update|delete|merge)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return *re;
}

// Further statement kinds that change data, the server or the session's transaction:
// - transaction control: the workbench runs a read-only look inside a read-only transaction, and these leave
//   it (MySQL's CHECK TABLE commits it implicitly);
// - PostgreSQL: REFRESH MATERIALIZED VIEW, CLUSTER, REASSIGN OWNED, CHECKPOINT, SECURITY LABEL, NOTIFY;
// - MariaDB: BINLOG, BACKUP STAGE and BACKUP LOCK, and the compound statements that run outside stored
//   programs (BEGIN NOT ATOMIC, IF, WHILE, CASE, REPEAT, LOOP, FOR).
const QSet<QString>& dangerousHeads() {
    static const auto* heads = new QSet<QString>{
        QStringLiteral("begin"),    QStringLiteral("commit"),     QStringLiteral("rollback"), QStringLiteral("end"),
        QStringLiteral("abort"),    QStringLiteral("check"),      QStringLiteral("refresh"),  QStringLiteral("cluster"),
        QStringLiteral("reassign"), QStringLiteral("checkpoint"), QStringLiteral("security"), QStringLiteral("notify"),
        QStringLiteral("binlog"),   QStringLiteral("backup"),     QStringLiteral("if"),       QStringLiteral("while"),
        QStringLiteral("case"),     QStringLiteral("repeat"),     QStringLiteral("loop"),     QStringLiteral("for"),
    };
    return *heads;
}

// Names that make a MySQL SET dangerous wherever they stand in it: server-wide scopes, accounts and roles,
// the client's character set (the guard reads the text as UTF-8; with GBK or SJIS a backslash or backtick the
// guard saw inside a literal is swallowed by the server and the rest runs as statements) and the session's
// transaction.
const QSet<QString>& mysqlSetNames() {
    static const auto* names = new QSet<QString>{
        QStringLiteral("global"),
        QStringLiteral("persist"),
        QStringLiteral("persist_only"),
        QStringLiteral("password"),
        QStringLiteral("role"),
        QStringLiteral("names"),
        QStringLiteral("character"),
        QStringLiteral("charset"),
        QStringLiteral("character_set_client"),
        QStringLiteral("character_set_connection"),
        QStringLiteral("character_set_results"),
        QStringLiteral("transaction"),
        QStringLiteral("autocommit"),
        QStringLiteral("transaction_read_only"),
        QStringLiteral("tx_read_only"),
    };
    return *names;
}

// The settings of a PostgreSQL SET that are dangerous: the client encoding and the session's transaction.
const QSet<QString>& postgresSetNames() {
    static const auto* names = new QSet<QString>{
        QStringLiteral("client_encoding"),
        QStringLiteral("names"),
        QStringLiteral("transaction"),
        QStringLiteral("characteristics"),
        QStringLiteral("default_transaction_read_only"),
        QStringLiteral("transaction_read_only"),
    };
    return *names;
}

class Judge {
  public:
    Judge(const QString& sql, const SqlReading& r) : sql_(sql), r_(r), t_(lexSql(sql, r)) {}

    bool dangerous() {
        if (dangerousAnywhere().match(withoutLiterals()).hasMatch()) return true;
        if (callsDangerousFunction()) return true;

        QList<std::pair<qsizetype, qsizetype>> statements;
        qsizetype from = 0;
        for (qsizetype k = 0; k <= t_.size(); ++k) {
            if (k < t_.size() && !t_[k].isSymbol(sql_, u';')) continue;
            if (firstCode(from, k) < k) statements.append({from, k});
            from = k + 1;
        }
        if (statements.size() > SqlGuard::maxHarmlessStatements) return true;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            if (statementIsDangerous(statements[i].first, statements[i].second, i + 1 == statements.size())) {
                return true;
            }
        }
        return false;
    }

  private:
    bool pg() const { return r_.dialect == SqlDialect::postgres; }

    // The text spelled out (comments as blanks, quoted names without their quotes) with every string literal
    // emptied: a pattern inside a literal (LIKE '%pg_sleep(%') is text, not a call or a statement. SQL that
    // runs text given as a string goes through a listed function or a write head anyway.
    QString withoutLiterals() const {
        QList<SqlToken> tokens = t_;
        QString sql;
        sql.reserve(sql_.size());
        for (qsizetype k = 0; k < t_.size(); ++k) {
            const SqlToken& tok = t_[k];
            // A one-character literal holds no pattern and may be a UESCAPE character.
            const bool literal = tok.kind == SqlTokenKind::string && sql_[tok.begin] != u'"' && tok.end - tok.begin > 3;
            const qsizetype begin = sql.size();
            sql += literal ? QStringView(u"''") : tok.text(sql_);
            tokens[k].begin = begin;
            tokens[k].end = sql.size();
        }
        return spelledOut(sql, tokens, r_);
    }

    qsizetype nextCode(qsizetype k) const {
        for (++k; k < t_.size() && t_[k].isGap(); ++k) {
        }
        return k;
    }
    qsizetype firstCode(qsizetype from, qsizetype to) const {
        while (from < to && t_[from].isGap()) ++from;
        return from;
    }
    bool wordAt(qsizetype k, qsizetype to, QStringView w) const { return k < to && t_[k].isWord(sql_, w); }
    bool wordAt(qsizetype k, qsizetype to, std::initializer_list<QStringView> words) const {
        for (QStringView w : words) {
            if (wordAt(k, to, w)) return true;
        }
        return false;
    }
    bool symbolAt(qsizetype k, qsizetype to, QChar c) const { return k < to && t_[k].isSymbol(sql_, c); }
    // The first word w at parenthesis depth 0 in [from, to), or to.
    qsizetype findWord(qsizetype from, qsizetype to, QStringView w) const {
        int depth = 0;
        for (qsizetype k = from; k < to; ++k) {
            if (t_[k].isSymbol(sql_, u'(')) ++depth;
            if (t_[k].isSymbol(sql_, u')') && depth > 0) --depth;
            if (depth == 0 && t_[k].isWord(sql_, w)) return k;
        }
        return to;
    }
    // The name a token stands for, in the letter case the server compares it in.
    std::optional<QString> foldedName(qsizetype k) const {
        const auto n = spelledName(sql_, t_, k, r_);
        if (!n) return std::nullopt;
        return n->quoted && pg() ? n->name : n->name.toLower();
    }

    // A call of a listed function anywhere: its name (quoted or not, qualified or not) and then "(". MariaDB
    // also moves sequences with NEXT VALUE FOR, and in its Oracle mode with seq.nextval.
    bool callsDangerousFunction() const {
        const qsizetype n = t_.size();
        for (qsizetype k = 0; k < n; ++k) {
            const SqlToken& tok = t_[k];
            if (tok.isGap()) continue;
            if (wordAt(k, n, u"next") && wordAt(nextCode(k), n, u"value") && wordAt(nextCode(nextCode(k)), n, u"for")) {
                return true;
            }
            if (!pg() && wordAt(k, n, {u"nextval", u"setval"})) return true;
            if (tok.kind == SqlTokenKind::word) {
                if (symbolAt(nextCode(k), n, u'(') && dangerousSqlFunction(tok.text(sql_), r_.dialect)) return true;
                continue;
            }
            const auto name = spelledName(sql_, t_, k, r_);
            if (name && symbolAt(nextCode(name->last), n, u'(') && dangerousSqlFunction(name->name, r_.dialect)) {
                return true;
            }
        }
        return false;
    }

    // EXPLAIN's options, up to the statement it explains (or runs, with ANALYZE).
    qsizetype afterExplainOptions(qsizetype head, qsizetype to) const {
        qsizetype k = nextCode(head);
        // PostgreSQL's option list comes right after the keyword; a parenthesis that opens a query is the
        // statement itself.
        if (symbolAt(k, to, u'(')) {
            const qsizetype inner = nextCode(k);
            const bool query = inner >= to || t_[inner].isSymbol(sql_, u'(') ||
                               wordAt(inner, to, {u"select", u"with", u"values", u"table"});
            if (!query) {
                int depth = 0;
                for (; k < to; ++k) {
                    if (t_[k].isSymbol(sql_, u'(')) ++depth;
                    if (t_[k].isSymbol(sql_, u')') && --depth == 0) break;
                }
                k = nextCode(k);
            }
        }
        for (;;) {
            if (wordAt(k, to, {u"analyze", u"analyse", u"verbose", u"extended", u"partitions"})) {
                k = nextCode(k);
            } else if (wordAt(k, to, u"format")) {
                k = nextCode(k);
                if (symbolAt(k, to, u'=')) k = nextCode(k);
                k = nextCode(k);
            } else {
                return k;
            }
        }
    }

    // One statement, the tokens [from, to) without its semicolon.
    bool statementIsDangerous(qsizetype from, qsizetype to, bool last) {
        // Where a statement may begin inside another: a data-modifying common table expression is a DELETE,
        // UPDATE, INSERT or MERGE right after an opening parenthesis, at any depth and behind any head
        // (MySQL's insert(...) function is a call, not a statement).
        for (qsizetype k = from; k < to; ++k) {
            if (!t_[k].isSymbol(sql_, u'(')) continue;
            const qsizetype w = nextCode(k);
            if (wordAt(w, to, {u"insert", u"update", u"delete", u"merge"}) && !symbolAt(nextCode(w), to, u'(')) {
                return true;
            }
        }
        // PostgreSQL's SELECT ... INTO creates a table, wherever the SELECT sits (in parentheses, behind
        // EXPLAIN ANALYZE or a WITH); every other statement with the word INTO writes anyway.
        if (pg()) {
            for (qsizetype k = from; k < to; ++k) {
                if (t_[k].isWord(sql_, u"into")) return true;
            }
        }

        std::optional<QString> declaring;
        qsizetype k = firstCode(from, to);
        bool explainedOnly = false;
        for (;;) {
            while (symbolAt(k, to, u'(')) k = nextCode(k);
            if (k >= to) return false;
            if (wordAt(k, to, {u"explain", u"describe", u"desc"})) {
                const qsizetype head = k;
                k = afterExplainOptions(k, to);
                explainedOnly = !hasWord(head, k, {u"analyze", u"analyse"});
                continue;
            }
            // MariaDB's SET STATEMENT a = b FOR <statement>: the settings and then the statement.
            if (!pg() && wordAt(k, to, u"set") && wordAt(nextCode(k), to, u"statement")) {
                const qsizetype forWord = findWord(k, to, u"for");
                if (setIsDangerous(k, forWord, last)) return true;
                if (forWord >= to) return false;
                k = nextCode(forWord);
                continue;
            }
            // PostgreSQL's DECLARE name ... CURSOR ... FOR <query>: the query runs as the cursor is fetched.
            if (pg() && wordAt(k, to, u"declare")) {
                const qsizetype name = nextCode(k);
                const qsizetype forWord = findWord(name, to, u"for");
                if (name >= to || forWord >= to) return false;
                declaring = foldedName(name);
                k = nextCode(forWord);
                continue;
            }
            break;
        }

        // MariaDB's EXPLAIN of a write shows the plan and runs nothing.
        if (!pg() && explainedOnly && wordAt(k, to, {u"delete", u"update", u"insert", u"replace"})) return false;
        // Starting a read-only transaction writes nothing and leaves none.
        if (startsReadOnlyTransaction(k, to)) return false;
        const QString text = joinWithoutComments(sql_, t_, k, to).trimmed();
        if (writeHead().match(text).hasMatch() || cteWrite().match(text).hasMatch()) return true;
        if (t_[k].kind == SqlTokenKind::word && dangerousHeads().contains(t_[k].text(sql_).toString().toLower())) {
            return true;
        }
        // A MariaDB label (lbl: LOOP ... END LOOP) starts a compound statement.
        if (!pg() && spelledName(sql_, t_, k, r_) && symbolAt(nextCode(k), to, u':') &&
            !symbolAt(nextCode(nextCode(k)), to, u'=')) {
            return true;
        }
        if (wordAt(k, to, u"set") && setIsDangerous(k, to, last)) return true;
        // A cursor runs its query as it is fetched or moved: only one this text declared harmlessly is safe.
        if (pg() && wordAt(k, to, {u"fetch", u"move"})) {
            qsizetype name = to - 1;
            while (name > k && t_[name].isGap()) --name;
            const auto cursor = name > k ? foldedName(name) : std::nullopt;
            if (!cursor || !harmlessCursors_.contains(*cursor)) return true;
        }
        if (declaring) harmlessCursors_.insert(*declaring);
        return false;
    }

    bool hasWord(qsizetype from, qsizetype to, std::initializer_list<QStringView> words) const {
        for (qsizetype k = from; k < to; ++k) {
            if (wordAt(k, to, words)) return true;
        }
        return false;
    }

    // START TRANSACTION READ ONLY and nothing more.
    bool startsReadOnlyTransaction(qsizetype k, qsizetype to) const {
        if (!wordAt(k, to, u"start")) return false;
        k = nextCode(k);
        if (!wordAt(k, to, u"transaction")) return false;
        k = nextCode(k);
        if (!wordAt(k, to, u"read")) return false;
        k = nextCode(k);
        if (!wordAt(k, to, u"only")) return false;
        return nextCode(k) >= to;
    }

    // SET from head up to to.
    bool setIsDangerous(qsizetype head, qsizetype to, bool last) const {
        if (pg()) {
            // SET [SESSION | LOCAL] name ...
            qsizetype k = nextCode(head);
            if (wordAt(k, to, {u"session", u"local"})) k = nextCode(k);
            const auto name = k < to ? foldedName(k) : std::nullopt;
            return name && postgresSetNames().contains(name->toLower());
        }
        for (qsizetype k = nextCode(head); k < to; k = nextCode(k)) {
            // @name is a user variable; @@name (and @@session.name) a system one.
            const bool userVariable = k >= 1 && t_[k - 1].isSymbol(sql_, u'@') && t_[k - 1].end == t_[k].begin &&
                                      !(k >= 2 && t_[k - 2].isSymbol(sql_, u'@') && t_[k - 2].end == t_[k - 1].begin);
            if (userVariable) continue;
            const auto name = foldedName(k);
            if (!name) continue;
            if (mysqlSetNames().contains(*name)) return true;
            // The server reads each statement of a text under the SQL mode the ones before it left, so a
            // change of quoting rules (ANSI_QUOTES, NO_BACKSLASH_ESCAPES) would make it read the rest of the
            // text differently from every single reading the guard checks it under.
            if (!last && *name == u"sql_mode") return true;
        }
        return false;
    }

    const QString& sql_;
    const SqlReading r_;
    const Tokens t_;
    QSet<QString> harmlessCursors_;
};

}  // namespace

bool isDangerousUnder(const QString& sql, const SqlReading& reading) { return Judge(sql, reading).dangerous(); }

}  // namespace virel
