// Text between the core (UTF-8 std::string) and Qt (QString), for the screens.
#pragma once

#include <QString>
#include <string>

namespace veltrastor::ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace veltrastor::ui
