#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

// Button behaviours: how a click changes the state and the look.
enum class ButtonType {
    MomentaryLight = 0,
    PushOnPushOff = 1,
    Toggle = 2,
    Switch = 3,
    Radio = 4,
    MomentaryChange = 5,
    OnOff = 6,
    MomentaryPushIn = 7,
};

// Where the image stands against the title.
enum class ImagePosition {
    NoImage = 0,
    ImageOnly = 1,
    ImageLeft = 2,
    ImageRight = 3,
    ImageBelow = 4,
    ImageAbove = 5,
    ImageOverlaps = 6,
};

// What a button shows while it is held down; the bits combine. A button
// with None stays pressable but shows no press at all.
namespace CellMask {
constexpr unsigned None = 0;
// The alternate title and image.
constexpr unsigned Contents = 1;
constexpr unsigned PushIn = 2;
constexpr unsigned ChangeGray = 4;
constexpr unsigned ChangeBackground = 8;
} // namespace CellMask

// A push button: a title and an image, a state for the toggling types, and
// an action sent when a press is released inside it.
class Button : public Control {
public:
    static constexpr int StateOff = 0;
    static constexpr int StateOn = 1;

    explicit Button(Rect frame = {});
    // The titled-button constructor: title, image and action in one call.
    static std::shared_ptr<Button> withTitle(const std::string& title, std::shared_ptr<Image> image, Action action);

    std::string className() const override { return "Button"; }

    const std::string& title() const { return m_title; }
    virtual void setTitle(const std::string& title);
    const std::string& alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const std::string& title);
    std::shared_ptr<Image> image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> alternateImage() const { return m_alternateImage; }
    void setAlternateImage(std::shared_ptr<Image> image);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);
    bool imageHugsTitle() const { return m_imageHugsTitle; }
    void setImageHugsTitle(bool hugs) { m_imageHugsTitle = hugs; }
    ButtonType buttonType() const { return m_buttonType; }
    // Also sets the press highlight that the type stands for.
    void setButtonType(ButtonType type);
    // CellMask bits: how a press shows while the button is held.
    unsigned highlightsBy() const { return m_highlightsBy; }
    void setHighlightsBy(unsigned mask);
    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    int state() const { return m_state; }
    void setState(int state);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    // The title with its attributes; without one set, the plain title in the
    // button's font, centred.
    AttributedString attributedTitle() const;
    // Sets the title and its look; the plain title follows its text.
    void setAttributedTitle(const AttributedString& title);

    Size intrinsicContentSize() const override;
    void draw(Painter& painter, const Rect& dirtyRect) override;

protected:
    void completeClick() override;

private:
    std::string m_title { "Button" };
    std::string m_alternateTitle;
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_alternateImage;
    ImagePosition m_imagePosition { ImagePosition::NoImage };
    bool m_imageHugsTitle { false };
    ButtonType m_buttonType { ButtonType::MomentaryPushIn };
    unsigned m_highlightsBy { CellMask::PushIn | CellMask::ChangeGray | CellMask::ChangeBackground };
    int m_bezelStyle { 1 };
    bool m_bordered { true };
    int m_state { StateOff };
    Font m_font { Font::systemFont(13) };
    std::optional<AttributedString> m_attributedTitle;
};

} // namespace platform
