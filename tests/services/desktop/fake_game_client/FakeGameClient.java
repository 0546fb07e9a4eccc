// A stand-in game client for the launcher's tests. It reports what it was started with, prints what it
// is told to, and exits when and how it is told to. Everything is steered by environment variables:
//   FAKE_GAME_REPORT        file to write the report to (written whole, then renamed into place)
//   FAKE_GAME_STDOUT/STDERR text printed to standard output / standard error at start
//   FAKE_GAME_RELEASE_FILE  wait until this file exists before going on
//   FAKE_GAME_LATE_OUTPUT   text printed to both streams after the release
//   FAKE_GAME_DONE_FILE     file written last, noting whether standard output still worked
//   FAKE_GAME_EXIT_CODE     the exit code (default 0)
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

public final class FakeGameClient {
  public static void main(String[] args) throws Exception {
    String report = System.getenv("FAKE_GAME_REPORT");
    if (report != null) {
      writeWhole(Path.of(report), describe(args));
    }
    print(System.out, System.getenv("FAKE_GAME_STDOUT"));
    print(System.err, System.getenv("FAKE_GAME_STDERR"));

    String release = System.getenv("FAKE_GAME_RELEASE_FILE");
    if (release != null) {
      while (!Files.exists(Path.of(release))) {
        Thread.sleep(10);
      }
      String late = System.getenv("FAKE_GAME_LATE_OUTPUT");
      print(System.out, late);
      print(System.err, late);
    }
    String done = System.getenv("FAKE_GAME_DONE_FILE");
    if (done != null) {
      writeWhole(Path.of(done), List.of("stdout-failed=" + System.out.checkError()));
    }
    String code = System.getenv("FAKE_GAME_EXIT_CODE");
    System.exit(code == null ? 0 : Integer.parseInt(code));
  }

  private static List<String> describe(String[] args) {
    List<String> lines = new ArrayList<>();
    for (String jvmArgument : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
      lines.add("jvm=" + jvmArgument);
    }
    String authFile = null;
    for (int i = 0; i < args.length; i++) {
      lines.add("arg=" + args[i]);
      if (args[i].equals("--tessoraAuthFile") && i + 1 < args.length) {
        authFile = args[i + 1];
      }
    }
    lines.add("cwd=" + System.getProperty("user.dir"));
    for (Map.Entry<String, String> variable : System.getenv().entrySet()) {
      String name = variable.getKey();
      if (name.equals("JAVA_HOME") || name.equalsIgnoreCase("PATH")) {
        lines.add("env." + name + "=" + variable.getValue());
      }
    }
    if (authFile != null) {
      Path auth = Path.of(authFile);
      try {
        lines.add("auth.symlink=" + Files.isSymbolicLink(auth));
        lines.add("auth.mode=" + PosixFilePermissions.toString(
            Files.getPosixFilePermissions(auth, LinkOption.NOFOLLOW_LINKS)));
        lines.add("auth.content=" + Files.readString(auth, StandardCharsets.UTF_8));
      } catch (IOException e) {
        lines.add("auth.error=" + e);
      }
    }
    return lines;
  }

  private static void print(java.io.PrintStream stream, String text) {
    if (text != null && !text.isEmpty()) {
      stream.print(text.endsWith("\n") ? text : text + "\n");
      stream.flush();
    }
  }

  private static void writeWhole(Path target, List<String> lines) throws IOException {
    Path partial = target.resolveSibling(target.getFileName() + ".partial");
    Files.write(partial, lines, StandardCharsets.UTF_8);
    Files.move(partial, target, StandardCopyOption.ATOMIC_MOVE);
  }
}
