#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ImageView;
class ProgressIndicator;
class TextField;
struct Notification;
} // namespace platform

class ColorButton;
class LessonCodeField;
class LoginDelegate;

// The panel that fills the login window: background picture, a centred block
// with the logo, the lesson-code box and the join button, the version line
// and a spinner over the join button. The code is filtered as it is typed
// (spaces and line breaks go) and join is enabled only for a non-empty code.
class LoginView : public platform::View {
public:
    // The panel's states.
    enum Status : std::int32_t {
        AllDisabled = 0,
        CodeOnly = 1, // the code field is usable, join is not
        Usable = 2,
        Busy = 3, // spinner running, everything disabled
        UsableAfterPrompt = 4,
    };

    explicit LoginView(platform::Rect frame = {});
    ~LoginView() override;

    // Decodes the panel's background picture (the largest of the login
    // window) into the image cache, so that the panel finds it there; for a
    // thread other than the one building the panel.
    static void loadImages();
    // The fonts its texts are drawn in, for preparing them before it is built.
    static std::vector<platform::Font> fonts();
    void initialize() override;

    std::string className() const override { return "LoginView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<LoginDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LoginDelegate> delegate) { m_delegate = std::move(delegate); }

    // The state table: spinner, join button and code field together.
    void setLoginStatus(std::int32_t status);
    std::int32_t loginStatus() const { return m_loginStatus; }
    // Puts `code` into the field as it is: no filtering, the join button unchanged.
    void setLatestLessonCode(const std::string& code);
    // The join button's action: hands the field's text to the delegate.
    void buttonLoginClicked(platform::Object& sender);
    void setLoginAction(platform::Action action);

    // --- parts, for the controller and for tests
    const std::shared_ptr<platform::ImageView>& imageViewBackgroud() const { return m_imageViewBackgroud; }
    const std::shared_ptr<platform::View>& infoView() const { return m_infoView; }
    const std::shared_ptr<platform::ImageView>& imageViewLogo() const { return m_imageViewLogo; }
    const std::shared_ptr<LessonCodeField>& lessonCodeField() const { return m_lessonCodeField; }
    const std::shared_ptr<ColorButton>& buttonJoin() const { return m_buttonJoin; }
    const std::shared_ptr<platform::TextField>& textFieldVersion() const { return m_textFieldVersion; }
    const std::shared_ptr<platform::ProgressIndicator>& loadingAnimater() const { return m_loadingAnimater; }
    // A build-number field the panel keeps but never fills or shows.
    const std::shared_ptr<platform::TextField>& testBuildNumber() const { return m_testBuildNumber; }

private:
    void setupSubViews();
    void layoutSubViews();
    void textDidChange(const platform::Notification& notification);
    platform::TextField& codeField() const;

    std::weak_ptr<LoginDelegate> m_delegate;
    std::shared_ptr<platform::ImageView> m_imageViewBackgroud;
    std::shared_ptr<platform::View> m_infoView;
    std::shared_ptr<platform::ImageView> m_imageViewLogo;
    std::shared_ptr<LessonCodeField> m_lessonCodeField;
    std::shared_ptr<ColorButton> m_buttonJoin;
    std::shared_ptr<platform::TextField> m_textFieldVersion;
    std::shared_ptr<platform::ProgressIndicator> m_loadingAnimater;
    std::shared_ptr<platform::TextField> m_testBuildNumber;
    std::int32_t m_loginStatus { AllDisabled };
};
