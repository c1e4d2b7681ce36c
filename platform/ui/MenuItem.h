/*
 * Declares a menu entry's state as plain fields with inline accessors. The rules with substance
 * are the clamped indentation level and the back reference to the owning menu, which is held
 * weakly while the item holds its submenu strongly. Menu sets and clears that back reference as it
 * inserts and removes the entry.
 */
#pragma once

#include "platform/ui/Object.h"

#include <memory>
#include <string>

namespace platform {

class Image;
class Menu;

// One entry of a menu: a title, a tag, an optional image and submenu, an
// indentation level, and the action sent when it is chosen. A separator is
// an entry of its own kind.
class MenuItem : public Object {
public:
    explicit MenuItem(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separator();

    bool isSeparatorItem() const { return m_separator; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    std::shared_ptr<Image> image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }
    int indentationLevel() const { return m_indentation; }
    // Clamped to 0 through 15, so -3 becomes 0 and 20 becomes 15; Menu::size adds 10 per level, so
    // indentation adds at most 150 of width.
    void setIndentationLevel(int level) { m_indentation = level < 0 ? 0 : (level > 15 ? 15 : level); }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(std::string key) { m_keyEquivalent = std::move(key); }
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }
    std::shared_ptr<Menu> submenu() const { return m_submenu; }
    void setSubmenu(std::shared_ptr<Menu> submenu) { m_submenu = std::move(submenu); }
    // The reference is weak because the menu holds its items strongly, and a strong one would form
    // a cycle; it is null once the menu is gone or when the item is in no menu.
    std::shared_ptr<Menu> menu() const { return m_menu.lock(); }
    // Setting this does not put the item in that menu's list; Menu's insert and remove keep the
    // two in step.
    void setMenu(std::weak_ptr<Menu> menu) { m_menu = std::move(menu); }

private:
    std::string m_title;
    int m_tag { 0 };
    // Entries start enabled; separator() turns this off.
    bool m_enabled { true };
    bool m_separator { false };
    std::shared_ptr<Image> m_image;
    int m_indentation { 0 };
    int m_state { 0 };
    std::string m_keyEquivalent;
    Action m_action;
    // Owned strongly; under autoenabling, Menu::canChoose treats an item with a submenu as
    // choosable even without an action.
    std::shared_ptr<Menu> m_submenu;
    std::weak_ptr<Menu> m_menu;
};

} // namespace platform
