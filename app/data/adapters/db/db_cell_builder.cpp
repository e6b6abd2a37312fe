#include "app/data/adapters/db/db_cell_builder.h"

namespace virel {

DbTextBlock::DbTextBlock()
    // As textFromUtf8: exactly as the bytes say, a leading byte-order mark kept.
    : decoder_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {}

DbTextBlock::~DbTextBlock() { release(); }

}  // namespace virel
