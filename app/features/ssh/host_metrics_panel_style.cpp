#include "app/features/ssh/host_metrics_panel_style.h"

#include <cmath>

namespace virel {

design::VirelColorRole levelColorRole(double ratio, design::VirelColorRole calm) {
    if (ratio >= 0.9) return design::VirelColorRole::danger;
    if (ratio >= 0.75) return design::VirelColorRole::amber;
    return calm;
}

QString plainServerText(const QString& text) {
    QString safe = text;
    for (QChar& c : safe) {
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    }
    return safe;
}

QString percentText(double ratio) { return QString::number(std::round(ratio * 100), 'f', 0) + QLatin1Char('%'); }

}  // namespace virel
