#pragma once

#include <QList>
#include <QSize>

namespace zarv {

/// One screen attached to the machine: its size in physical pixels and its pixel ratio.
struct ScreenDetails {
    QSize physicalSize{};
    double devicePixelRatio = 1.0;
};

/// The screens attached to the machine, in the platform's order (the primary one first).
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    /// Throws when the platform cannot tell.
    virtual QList<ScreenDetails> screens() const = 0;
};

/// The screens the window system reports (QGuiApplication::screens()).
class GuiScreenInfo : public ScreenInfo {
public:
    QList<ScreenDetails> screens() const override;
};

} // namespace zarv
