/*
 * Builds the login panel and keeps its controls in step with the login state. initialize creates
 * the subviews, constrains them and subscribes to text-change notifications. setLoginStatus drives
 * the spinner, join button and code field together. textDidChange strips blanks from the code as
 * it is typed and enables join only for a non-empty result. A click on join runs
 * buttonLoginClicked, which hands the field's text to the delegate, unless setLoginAction has
 * replaced that action. loadImages and fonts are static and can run before any panel exists.
 */
#include "shell/login/LoginView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "shell/login/ColorButton.h"
#include "shell/login/LessonCodeField.h"
#include "shell/login/LoginDelegate.h"

#include <algorithm>

using platform::Color;
using platform::ConstraintMaker;
using platform::Size;

namespace {

// The code without spaces, carriage returns and line feeds.
std::string withoutBlanks(std::string text)
{
    // Only these three characters go; tabs and other blanks stay. Worked: " AB 12\r\n" becomes
    // "AB12".
    std::erase(text, ' ');
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

} // namespace

LoginView::LoginView(platform::Rect frame)
    : View(frame)
{
}

// The observer was registered in initialize under this pointer, so it is removed here before the
// panel goes away.
LoginView::~LoginView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void LoginView::initialize()
{
    View::initialize();
    setupSubViews();
    layoutSubViews();
    // A weak pointer keeps the notification closure from holding the panel alive; a notification
    // after the panel is gone is dropped.
    std::weak_ptr<LoginView> weakSelf = sharedAs<LoginView>();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::TextField::TextDidChangeNotification, [weakSelf](const platform::Notification& notification) {
            if (auto self = weakSelf.lock())
                self->textDidChange(notification);
        });
}

namespace {

// One name serves both loadImages and setupSubViews, so the panel asks the cache for the same
// picture that loadImages decoded.
constexpr const char* kBackgroundImage = "qv_login_bg_icon";

platform::Font versionFont() { return platform::Font::named("PingFangSC-Light", 14); }

} // namespace

// The panel's ask for the picture waits for a decoding under way.
void LoginView::loadImages() { platform::Image::named(kBackgroundImage); }

std::vector<platform::Font> LoginView::fonts()
{
    // The join button's title, the version line and the code field.
    return { ColorButton::defaultTextFont(), versionFont(), LessonCodeField::font() };
}

void LoginView::setupSubViews()
{
    m_imageViewBackgroud = platform::ImageView::withImage(platform::Image::named(kBackgroundImage));
    m_imageViewBackgroud->setImageScaling(platform::ImageScaling::AxesIndependently);
    addSubview(m_imageViewBackgroud);

    m_infoView = platform::create<platform::View>();
    m_infoView->layer().setBackgroundColor(Color::clear());
    addSubview(m_infoView);

    m_imageViewLogo = platform::ImageView::withImage(
        platform::Image::named(platform::localized("LOGIN_VIEW_LOGO_IMG_NAME_QUORIVALE")));
    m_imageViewLogo->setImageScaling(platform::ImageScaling::AxesIndependently);
    m_infoView->addSubview(m_imageViewLogo);

    m_lessonCodeField = platform::create<LessonCodeField>();
    m_infoView->addSubview(m_lessonCodeField);

    // The title's own font and alignment are not taken: the button draws in
    // its own font, centred.
    platform::TextAttributes title;
    title.foregroundColor = Color::white();
    title.font = platform::Font::named("PingFangSC-Regular", 18);
    title.paragraphStyle = platform::ParagraphStyle { platform::TextAlignment::Center, platform::LineBreakMode::WordWrap };
    m_buttonJoin = platform::create<ColorButton>();
    m_buttonJoin->setDisplayString(platform::AttributedString(platform::localized("LOGIN_VIEW_BUTTON_JOIN"), title));
    // Join starts disabled until textDidChange sees a non-empty code or setLoginStatus enables it.
    m_buttonJoin->setEnabled(false);
    m_buttonJoin->setAction(platform::bindAction(weakAs<LoginView>(), &LoginView::buttonLoginClicked));
    m_infoView->addSubview(m_buttonJoin);

    m_textFieldVersion = platform::create<platform::TextField>();
    m_textFieldVersion->setStringValue(
        platform::localizedFormat("LOGIN_VIEW_VERSION_PREFIX", { platform::Bundle::main().shortVersion() }));
    m_textFieldVersion->setEditable(false);
    m_textFieldVersion->setSelectable(false);
    m_textFieldVersion->setBordered(false);
    m_textFieldVersion->setBezeled(false);
    m_textFieldVersion->setTextColor(Color::grey(0.8));
    m_textFieldVersion->setAlignment(platform::TextAlignment::Center);
    // The control colour is kept as the field's colour, but the line sits
    // on the background picture without a box of its own.
    m_textFieldVersion->setBackgroundColor(Color::white());
    m_textFieldVersion->setDrawsBackground(false);
    m_textFieldVersion->setFont(versionFont());
    addSubview(m_textFieldVersion);

    m_loadingAnimater = platform::create<platform::ProgressIndicator>();
    m_loadingAnimater->setDisplayedWhenStopped(false);
    m_loadingAnimater->setUsesThreadedAnimation(true);
    m_loadingAnimater->setHidden(true);
    addSubview(m_loadingAnimater);
}

void LoginView::layoutSubViews()
{
    auto self = sharedAs<View>();
    // The centred block is 300 by 338 and sits 20 points above centre. The logo takes its top 127
    // points, the code box sits 71 below it (198 to 248), and the 160 by 55 join button fills the
    // last 55 (283 to 338).
    m_imageViewBackgroud->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    m_infoView->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(self);
        make.centerY().equalTo(self).offset(-20);
        make.width().equalTo(300);
        make.height().equalTo(338);
    });
    m_imageViewLogo->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(m_infoView);
        make.centerX().equalTo(m_infoView);
        make.size().equalTo(Size { 154, 127 });
    });
    m_lessonCodeField->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(m_imageViewLogo->bottomAnchor()).offset(71);
        make.height().equalTo(50);
        make.left().right().equalTo(m_infoView);
    });
    m_buttonJoin->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().equalTo(m_infoView);
        make.centerX().equalTo(m_infoView);
        make.size().equalTo(Size { 160, 55 });
    });
    m_textFieldVersion->makeConstraints([&](ConstraintMaker& make) {
        // The version line is 160 wide with its left edge 80 left of centre, so it is centred, and
        // its 25-point height ends 20 above the panel's bottom.
        make.top().equalTo(self->bottomAnchor()).offset(-45);
        make.left().equalTo(self->centerXAnchor()).offset(-80);
        make.size().equalTo(Size { 160, 25 });
    });
    m_loadingAnimater->makeConstraints([&](ConstraintMaker& make) {
        // Offsetting by half of the 56-point size centres the spinner on the join button.
        make.top().equalTo(m_buttonJoin->centerYAnchor()).offset(-28);
        make.left().equalTo(m_buttonJoin->centerXAnchor()).offset(-28);
        make.size().equalTo(Size { 56, 56 });
    });
}

// Valid only after initialize, since LessonCodeField creates its text field then.
platform::TextField& LoginView::codeField() const { return *m_lessonCodeField->textFieldCode(); }

void LoginView::setLoginStatus(std::int32_t status)
{
    m_loginStatus = status;
    bool busy = status == Busy;
    busy ? m_loadingAnimater->startAnimation() : m_loadingAnimater->stopAnimation();
    // A stopped spinner draws nothing; hidden, it also leaves the join
    // button under it to the pointer.
    m_loadingAnimater->setHidden(!busy);
    // Worked: AllDisabled and Busy disable both controls; CodeOnly enables the field only; Usable,
    // UsableAfterPrompt and any other value enable both, whatever the field holds.
    bool fieldUsable = status != AllDisabled && status != Busy;
    bool joinUsable = fieldUsable && status != CodeOnly;
    m_buttonJoin->setEnabled(joinUsable);
    codeField().setEnabled(fieldUsable);
}

void LoginView::setLatestLessonCode(const std::string& code) { codeField().setStringValue(code); }

void LoginView::buttonLoginClicked(platform::Object&)
{
    // With the delegate gone, the click does nothing.
    if (auto listener = delegate())
        listener->joinClass(codeField().stringValue());
}

// This replaces the action bound in setupSubViews, so a click no longer reaches
// buttonLoginClicked.
void LoginView::setLoginAction(platform::Action action) { m_buttonJoin->setAction(std::move(action)); }

void LoginView::textDidChange(const platform::Notification& notification)
{
    auto& field = codeField();
    // Every text field's change notification arrives here; only the code field's is handled.
    if (notification.sender != &field)
        return;
    std::string typed = field.stringValue();
    // An empty field disables join and is left as it is.
    if (typed.empty()) {
        m_buttonJoin->setEnabled(false);
        return;
    }
    std::string code = withoutBlanks(typed);
    // The field is rewritten only when something was removed. Worked: " 12 34" becomes "1234" and
    // enables join; "  " becomes "" and disables it.
    if (code != typed)
        field.setStringValue(code);
    m_buttonJoin->setEnabled(!code.empty());
}
