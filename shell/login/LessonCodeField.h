#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>

namespace platform {
class TextField;
}

// The rounded white box of the login panel that holds the lesson-code field.
class LessonCodeField : public platform::View {
public:
    explicit LessonCodeField(platform::Rect frame = {});
    void initialize() override;

    std::string className() const override { return "LessonCodeField"; }
    // The font of the code and its placeholder.
    static platform::Font font();
    const std::shared_ptr<platform::TextField>& textFieldCode() const { return m_textFieldCode; }

private:
    void setupSubViews();
    void layoutSubViews();

    std::shared_ptr<platform::TextField> m_textFieldCode;
};
