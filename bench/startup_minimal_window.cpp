// The yardstick of the start-up benchmark: the smallest Qt Widgets program that shows one 1440x810
// window with a few labels. Like the launcher it writes a readiness file after its first frame
// (--bootstrap-ready-file=PATH: {"schemaVersion":1,"pid":...,"readyAt":"<UTC ISO-8601, microseconds>"}).
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace {

QString readyFileArgument(const QStringList& arguments) {
  const QString prefix = QStringLiteral("--bootstrap-ready-file=");
  for (const QString& argument : arguments) {
    if (argument.startsWith(prefix)) return argument.mid(prefix.size());
  }
  return {};
}

void writeReadyFile(const QString& path) {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const qint64 micros = now.time_since_epoch().count();
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
  const QString stamp = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                        QStringLiteral(".%1Z").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(QStringLiteral("{\"schemaVersion\":1,\"pid\":%1,\"readyAt\":\"%2\"}\n")
                 .arg(QCoreApplication::applicationPid())
                 .arg(stamp)
                 .toUtf8());
}

// The first exposed window, then the next turn of the event loop: the frame has been drawn.
class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QString path) : path_(std::move(path)) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Expose) {
      if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
        done_ = true;
        QTimer::singleShot(0, this, [this] { writeReadyFile(path_); });
      }
    }
    return false;
  }

 private:
  QString path_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString readyFile = readyFileArgument(QApplication::arguments());
  FirstFrame firstFrame(readyFile);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal window"));
  window.resize(1440, 810);
  auto* layout = new QVBoxLayout(&window);
  for (const char* text : {"Welcome", "A few labels of text", "in one window", "of 1440 by 810 pixels"}) {
    layout->addWidget(new QLabel(QString::fromLatin1(text)));
  }
  window.show();
  return QApplication::exec();
}
