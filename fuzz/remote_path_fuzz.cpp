// The remote path helpers and the local download check: normalize is idempotent and gives an absolute path
// without empty, "." or ".." segments; dirname, basename, breadcrumbs and join agree with it; whether a target
// is too sensitive to delete does not depend on how its path is spelt; a folder is within itself.

#include "app/core/errors/virel_exception.h"
#include "app/core/paths/path_safety.h"
#include "app/core/paths/sftp_path.h"
#include "fuzz/support/fuzz_support.h"

using namespace virel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QString name = fuzz::shortText(in, 24);
    const QString path = fuzz::remainingText(in);
    const QString p = SftpPath::normalize(path);
    const QString detail = fuzz::quoted(path) + " -> " + fuzz::quoted(p);

    FUZZ_CHECK(SftpPath::normalize(p) == p, detail);
    FUZZ_CHECK(p.startsWith(u'/'), detail);
    FUZZ_CHECK(p == u"/" || !p.endsWith(u'/'), detail);
    FUZZ_CHECK(!p.contains(u'\\'), detail);
    for (const QString& segment : p.mid(1).split(u'/')) {
        FUZZ_CHECK(p == u"/" || (!segment.isEmpty() && segment != u"." && segment != u".."), detail);
    }
    FUZZ_CHECK(SftpPath::isDangerousTarget(path) == SftpPath::isDangerousTarget(p), detail);

    const QStringList crumbs = SftpPath::breadcrumbs(path);
    FUZZ_CHECK(!crumbs.isEmpty() && crumbs.first() == u"/" && crumbs.last() == p, detail);
    if (p != u"/") {
        const QString dir = SftpPath::dirname(p);
        const QString base = SftpPath::basename(p);
        FUZZ_CHECK((dir == u"/" ? dir + base : dir + u'/' + base) == p, detail);
        FUZZ_CHECK(crumbs.size() >= 2 && crumbs[crumbs.size() - 2] == dir, detail);
    }

    try {
        const QString joined = SftpPath::join(path, name);
        const QString what = detail + " + " + fuzz::quoted(name) + " -> " + fuzz::quoted(joined);
        FUZZ_CHECK(SftpPath::normalize(joined) == joined && SftpPath::dirname(joined) == p, what);
        // A name is one segment; a backslash counts as a separator, so only a name without one comes back whole.
        if (!name.contains(u'/') && !name.contains(u'\\')) FUZZ_CHECK(SftpPath::basename(joined) == name, what);
    } catch (const ArgumentError&) {
    }

    FUZZ_CHECK(PathSafety::isWithin(path, path), detail);
    return 0;
}
