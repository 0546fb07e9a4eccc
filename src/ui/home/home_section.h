#pragma once

// The sections of the main screen, in their declared order. `settings` is the player's profile page.
// What each section shows and where it appears is declared once, in home_sections.cpp.

namespace tessora::ui {

enum class HomeSection { home, catalog, screenshots, moderation, settings, friends, messenger, character };

// What a section's page may tell the shell beyond being a widget. A page implements this when it
// lays itself out differently on wide windows or has back steps of its own (an open chat).
class HomeSectionPage {
 public:
  virtual ~HomeSectionPage() = default;

  // The shell switched between the wide and the narrow layout.
  virtual void setWideLayout(bool wide) { (void)wide; }
  // Whether the page has a back step of its own (the narrow back action takes it first).
  virtual bool canGoBack() const { return false; }
  // Takes the page's own back step; false when it had none.
  virtual bool goBack() { return false; }
  // The page fills the narrow screen without the header and the bottom menu (an open chat).
  virtual bool fillsNarrowScreen() const { return false; }
};

}  // namespace tessora::ui
