/*
 * Builds the sign-in and registration forms, each placed in an AuthScaffold with its fields, an
 * error banner, a submit button and a link row. Each field gets a check lambda that returns a
 * message or nullopt; submit() runs every check, then starts the account operation as a detached
 * task. Both screens refresh labels, errors and busy state whenever connectToAccountView reports
 * an account change. The sign-in form also loads saved credentials once in the background and
 * copies them into its fields the first time valid ones are available.
 */
#include "ui/screens/sign_in_screens.h"

#include "services/auth_api.h"
#include "utils/detached_task.h"
#include "services/startup_diagnostics.h"
#include "state/account.h"
#include "state/settings_controller.h"
#include "ui/screens/account_view_signals.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessora::ui {

namespace {

bool hasWhiteSpace(const QString& text) {
  // True if any character is whitespace, in any position; for example "ab c" and "abc " both
  // count.
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The shared body of both forms: fields, banner, button and the link row.
struct FormParts {
  QWidget* form;
  QVBoxLayout* fields;
};

FormParts makeForm() {
  // The form is made without a parent; the AuthScaffold built later in each constructor receives
  // it.
  auto* form = new QWidget();
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  return {form, column};
}

QLabel* makePrompt(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(LauncherTheme::font(TextSize::body));
  LauncherTheme::setRole(label, role::kTextOnDarkPrompt);
  return label;
}

// Equal stretches on both sides centre prompt and link as one group, and zero spacing puts the
// link directly after the prompt text.
void addLinkRow(QVBoxLayout* column, QLabel* prompt, QPushButton* link) {
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(prompt);
  row->addWidget(link);
  row->addStretch(1);
  column->addLayout(row);
}

void showSessionError(AuthMessageBanner* banner, const Account& account) {
  const std::optional<QString> error = accountErrorText(account);
  banner->setText(error.value_or(QString()));
  // Hidden when there is no error or only whitespace; with no error the text is also cleared to an
  // empty string.
  banner->setVisible(error && !error->trimmed().isEmpty());
}

}  // namespace

// --- LoginScreen ---------------------------------------------------------------------------------

LoginScreen::LoginScreen(Account& account, std::function<void()> onRegister, QWidget* parent)
    : QWidget(parent), account_(account), onRegister_(std::move(onRegister)) {
  setObjectName(QStringLiteral("login_screen"));
  auto [form, column] = makeForm();
  login_ = new TessoraAuthField(QStringLiteral("login_email_field"), false, TessoraAuthField::KeyboardAction::next, form);
  password_ = new TessoraAuthField(QStringLiteral("login_password_field"), true,
                                   TessoraAuthField::KeyboardAction::done, form);
  error_ = new AuthMessageBanner(AuthMessageType::error, form);
  error_->setObjectName(QStringLiteral("login_error_banner"));
  submit_ = new AuthGradientButton(QStringLiteral("login_submit_button"), form);
  noAccount_ = makePrompt(form);
  registerLink_ = makeLinkButton(QStringLiteral("login_register_link"), true, form);
  column->addWidget(login_);
  column->addWidget(password_);
  column->addWidget(error_);
  column->addSpacing(4);
  column->addWidget(submit_);
  addLinkRow(column, noAccount_, registerLink_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new AuthScaffold(Glyph::login, form, this);
  page->addWidget(scaffold_);

  // Only an empty or all-space login fails here; any other text passes.
  login_->setCheck([this](const QString& text) -> std::optional<QString> {
    if (text.trimmed().isEmpty()) return account_.strings().validationLoginRequired();
    return std::nullopt;
  });
  password_->setCheck([this](const QString& text) -> std::optional<QString> {
    // Length is counted untrimmed: with a minimum of 4, "abc" fails and "ab  " passes.
    if (text.size() < auth_checks::kLoginPasswordMinimum) {
      return account_.strings().validationPasswordShort(auth_checks::kLoginPasswordMinimum);
    }
    return std::nullopt;
  });
  // Finishing the password field and clicking the button both route to submit(), which holds the
  // busy and check logic.
  connect(password_, &TessoraAuthField::doneRequested, this, &LoginScreen::submit);
  connect(submit_, &QPushButton::clicked, this, &LoginScreen::submit);
  connect(registerLink_, &QPushButton::clicked, this, &LoginScreen::openRegistration);
  connectToAccountView(account_, this, [this] { refresh(); });
  refresh();
  // Started detached so the constructor does not wait; the fields are filled when the load ends.
  startDetached(loadSavedCredentials(), QStringLiteral("Sign-in form: saved credentials"));
}

QCoro::Task<void> LoginScreen::loadSavedCredentials() {
  // The screen can be destroyed while the read is awaited; the QPointer is null then, and the fill
  // after it is skipped.
  QPointer<LoginScreen> self(this);
  try {
    co_await account_.restoreSavedCredentials(false);
  } catch (...) {
    // A failed read is recorded and swallowed, so the form still opens, with empty fields.
    StartupDiagnostics::recordError(QStringLiteral("Saved credentials could not be read"), std::current_exception());
  }
  if (self) self->fillSavedCredentials();
}

void LoginScreen::fillSavedCredentials() {
  // Filling happens at most once, so later refreshes do not overwrite what the user has typed
  // since.
  if (filled_) return;
  const auto& saved = account_.savedCredentials();
  // Missing or invalid saved credentials leave filled_ false, so a later refresh can still fill
  // once valid ones appear.
  if (!saved || !saved->isValid()) return;
  filled_ = true;
  login_->setText(saved->login);
  password_->setText(saved->password);
}

void LoginScreen::refresh() {
  const AppStrings strings = account_.strings();
  const bool busy = account_.isBusy();
  scaffold_->setTitle(strings.loginTitle());
  scaffold_->setSubtitle({});
  login_->setLabel(strings.loginOrEmail());
  password_->setLabel(strings.password());
  // Field errors are re-read so a visible error follows a language change.
  login_->refreshError();
  password_->refreshError();
  showSessionError(error_, account_);
  submit_->setLabel(strings.logIn());
  submit_->setBusy(busy);
  noAccount_->setText(strings.noAccountYet());
  registerLink_->setText(strings.register_());
  registerLink_->setEnabled(!busy);
  // refresh() also tries the fill, covering saved credentials that reach the account by a path
  // other than this screen's own load.
  fillSavedCredentials();
}

void LoginScreen::submit() {
  if (account_.isBusy()) return;
  // Both results are stored before testing so each field shows its own error; a single && would
  // stop at the first failure.
  const bool loginOk = login_->validate();
  const bool passwordOk = password_->validate();
  if (!loginOk || !passwordOk) return;
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  startDetached(account_.signIn(login_->text(), password_->text()), QStringLiteral("Sign-in"));
}

void LoginScreen::openRegistration() {
  if (account_.isBusy()) return;
  if (onRegister_) {
    onRegister_();
    return;
  }
  // Without a callback the registration screen is pushed onto the enclosing PageStack, if there is
  // one; with no stack nothing happens.
  if (PageStack* stack = PageStack::of(this)) stack->push(new RegisterScreen(account_));
}

// --- RegisterScreen ------------------------------------------------------------------------------

RegisterScreen::RegisterScreen(Account& account, std::function<void()> onLogIn,
                               std::function<void()> onRegistered, QWidget* parent)
    : QWidget(parent), account_(account), onLogIn_(std::move(onLogIn)), onRegistered_(std::move(onRegistered)) {
  setObjectName(QStringLiteral("register_screen"));
  auto [form, column] = makeForm();
  login_ = new TessoraAuthField(QStringLiteral("register_username_field"), false,
                                TessoraAuthField::KeyboardAction::next, form);
  email_ = new TessoraAuthField(QStringLiteral("register_email_field"), false, TessoraAuthField::KeyboardAction::next,
                                form);
  email_->setEmailKeyboard();
  password_ = new TessoraAuthField(QStringLiteral("register_password_field"), true,
                                   TessoraAuthField::KeyboardAction::done, form);
  error_ = new AuthMessageBanner(AuthMessageType::error, form);
  error_->setObjectName(QStringLiteral("register_error_banner"));
  submit_ = new AuthGradientButton(QStringLiteral("register_submit_button"), form);
  haveAccount_ = makePrompt(form);
  logInLink_ = makeLinkButton(QStringLiteral("register_login_link"), true, form);
  column->addWidget(login_);
  column->addWidget(email_);
  column->addWidget(password_);
  column->addWidget(error_);
  column->addSpacing(4);
  column->addWidget(submit_);
  addLinkRow(column, haveAccount_, logInLink_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  scaffold_ = new AuthScaffold(Glyph::personAdd, form, this);
  page->addWidget(scaffold_);

  login_->setCheck([this](const QString& text) -> std::optional<QString> {
    const QString login = text.trimmed();
    const AppStrings strings = account_.strings();
    // The login is trimmed first and must then be 3 to 15 characters with no whitespace inside: "
    // ab  " trims to "ab" and fails as too short, and "a b c" fails on spaces.
    if (login.size() < auth_checks::kLoginMinimum) return strings.validationLoginShort();
    if (login.size() > auth_checks::kLoginMaximum) return strings.validationLoginLong();
    if (hasWhiteSpace(login)) return strings.validationLoginSpaces();
    return std::nullopt;
  });
  email_->setCheck([this](const QString& text) -> std::optional<QString> {
    if (!AuthApi::isValidEmail(text.trimmed())) return account_.strings().validationEmail();
    return std::nullopt;
  });
  password_->setCheck([this](const QString& text) -> std::optional<QString> {
    const AppStrings strings = account_.strings();
    if (text.size() < auth_checks::kRegisterPasswordMinimum) {
      return strings.validationPasswordShort(auth_checks::kRegisterPasswordMinimum);
    }
    // The length check comes first, so front() and back() are only reached on text of at least six
    // characters; " secret" is rejected for its leading space.
    if (text.front().isSpace() || text.back().isSpace()) return strings.validationPasswordSpaces();
    return std::nullopt;
  });
  connect(password_, &TessoraAuthField::doneRequested, this, &RegisterScreen::submit);
  connect(submit_, &QPushButton::clicked, this, &RegisterScreen::submit);
  connect(logInLink_, &QPushButton::clicked, this, &RegisterScreen::openLogIn);
  connectToAccountView(account_, this, [this] { refresh(); });
  refresh();
}

void RegisterScreen::refresh() {
  const AppStrings strings = account_.strings();
  const bool busy = account_.isBusy();
  scaffold_->setTitle(strings.register_());
  scaffold_->setSubtitle(strings.registerSubtitle());
  login_->setLabel(strings.login());
  email_->setLabel(strings.email());
  password_->setLabel(strings.password());
  login_->refreshError();
  email_->refreshError();
  password_->refreshError();
  showSessionError(error_, account_);
  submit_->setLabel(strings.register_());
  submit_->setBusy(busy);
  haveAccount_->setText(strings.alreadyHaveAccount());
  logInLink_->setText(strings.logInShort());
  logInLink_->setEnabled(!busy);
}

void RegisterScreen::submit() {
  if (account_.isBusy()) return;
  const bool loginOk = login_->validate();
  const bool emailOk = email_->validate();
  const bool passwordOk = password_->validate();
  if (!loginOk || !emailOk || !passwordOk) return;
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  // Arguments are passed in the order registerAccount declares: email, password, then login.
  startDetached(registerAccount(email_->text(), password_->text(), login_->text()), QStringLiteral("Registration"));
}

// The strings are taken by value so the coroutine keeps its own copies across the await.
QCoro::Task<void> RegisterScreen::registerAccount(QString email, QString password, QString login) {
  QPointer<RegisterScreen> self(this);
  QPointer<Account> account(&account_);
  co_await account_.registerAccount(std::move(email), std::move(password), std::move(login));
  // Stops if the screen or account went away during the request, or if no user is signed in after
  // it, leaving the form as it is.
  if (!self || !account || !account->user()) co_return;
  // Whether this is a page is fixed before the callback runs, since the callback may replace or
  // destroy this screen; onRegistered_ is copied to a local for the same reason.
  const bool openedAsPage = !onLogIn_;
  if (auto onRegistered = onRegistered_) onRegistered();
  // The screen is checked again after the callback; only a screen opened as a page pops its stack
  // back to the first page.
  if (!self || !openedAsPage) co_return;
  if (PageStack* stack = PageStack::of(self)) stack->popToFirst();
}

void RegisterScreen::openLogIn() {
  if (account_.isBusy()) return;
  if (onLogIn_) {
    onLogIn_();
    return;
  }
  // As a page, the link pops this screen to return to whatever was under it.
  if (PageStack* stack = PageStack::of(this)) stack->pop();
}

}  // namespace tessora::ui
