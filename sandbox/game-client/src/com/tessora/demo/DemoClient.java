package com.tessora.demo;

import java.awt.GraphicsEnvironment;
import java.io.IOException;
import java.nio.file.Path;

/**
 * The Tessora demo game client. Takes the launcher's command line, checks the auth file, joins the
 * game server with the player's token and plays: in a window when there is a display, otherwise for
 * a few seconds (TESSORA_DEMO_PLAY_SECONDS, default 5), writing one screenshot. The game server
 * decides how the client behaves ("play", or "crash-oom" for the crash test game);
 * TESSORA_DEMO_CLIENT_MODE overrides it ("play", "crash-oom", "graphics-error", "exit-now", "kill").
 */
public final class DemoClient {
    static final String VERSION = "1.0.0";
    private static final int DEFAULT_PLAY_SECONDS = 5;

    private DemoClient() {
    }

    public static void main(String[] args) throws Exception {
        System.exit(run(args));
    }

    static int run(String[] args) throws Exception {
        System.out.println("Tessora demo client " + VERSION + " (Java " + System.getProperty("java.version") + ")");
        LaunchOptions options;
        try {
            options = LaunchOptions.parse(args);
        } catch (LaunchOptions.UsageException e) {
            System.err.println("Usage error: " + e.getMessage());
            return 2;
        }
        if (!options.ignored.isEmpty()) System.out.println("Ignoring unknown arguments: " + options.ignored);

        AuthFile auth;
        try {
            auth = AuthFile.read(options.authFile, options.username, options.userId);
        } catch (AuthFile.InvalidAuthFileException e) {
            System.err.println(e.getMessage());
            return 3;
        }
        System.out.println("Auth file checked for player " + auth.username + " (" + auth.userId + ")");
        if ("1".equals(System.getenv("TESSORA_DEMO_ECHO_TOKEN"))) {
            // for the launcher's log redaction: these lines must never reach its log unredacted
            System.out.println("Session ID is: " + auth.accessToken);
            System.out.println("{\"accessToken\":\"" + auth.accessToken + "\"}");
        }

        GameSession session = null;
        String mode = "play";
        if (options.serverHost != null && !options.serverHost.isBlank() && options.serverPort > 0) {
            try {
                session = GameSession.open(options.serverHost, options.serverPort, auth.userId, auth.accessToken,
                        options.gameId, options.serverId);
            } catch (IOException e) {
                System.err.println(e);
                return 1;
            }
            mode = session.mode;
            System.out.println("Joined " + options.gameTitle + " on server " + options.serverId + " as " + session.login);
            if (options.gameVersionId != null && !options.gameVersionId.isBlank()) {
                String label = options.gameVersionLabel == null ? "" : options.gameVersionLabel + " ";
                System.out.println("Running version " + label + "(" + options.gameVersionId + ")");
            }
        } else {
            System.out.println("No game server given: playing offline.");
        }
        String override = System.getenv("TESSORA_DEMO_CLIENT_MODE");
        if (override != null && !override.isBlank()) mode = override.trim();

        switch (mode) {
            case "crash-oom" -> {
                System.out.println("Loading the world...");
                throw new OutOfMemoryError("Java heap space");
            }
            case "graphics-error" -> {
                System.err.println("GLFW error 65543: GLX: Failed to create context: GLXBadFBConfig");
                return 1;
            }
            case "exit-now" -> {
                if (session != null) session.close();
                return 0;
            }
            case "kill" -> {
                new ProcessBuilder("kill", "-9", Long.toString(ProcessHandle.current().pid())).start().waitFor();
                return 1;
            }
            default -> {
            }
        }
        try {
            String player = session != null ? session.login : auth.username;
            if (GraphicsEnvironment.isHeadless()) {
                playHeadless(options, session, player);
            } else {
                playInWindow(options, session, player);
            }
        } finally {
            if (session != null) session.close();
        }
        System.out.println("Demo game finished.");
        return 0;
    }

    private static void playHeadless(LaunchOptions options, GameSession session, String player)
            throws IOException, InterruptedException {
        int seconds = playSeconds();
        String status = session != null ? session.ping() + " online" : "offline";
        if (options.screenshotsDir != null) {
            int width = Math.max(320, Math.min(options.width, 1920));
            int height = Math.max(180, Math.min(options.height, 1080));
            Path saved = Screenshots.save(Scene.render(width, height, options, player, status), options);
            System.out.println("Screenshot saved: " + saved);
        }
        System.out.println("No display: playing for " + seconds + " s without a window.");
        for (int i = 0; i < seconds; i++) {
            Thread.sleep(1000);
            if (session != null) session.ping();
        }
    }

    private static void playInWindow(LaunchOptions options, GameSession session, String player) throws Exception {
        GameWindow window = new GameWindow(options, player, session != null ? session.ping() + " online" : "offline");
        if (session != null) {
            Thread pinger = new Thread(() -> {
                try {
                    while (true) {
                        Thread.sleep(5000);
                        window.setStatus(session.ping() + " online");
                    }
                } catch (IOException e) {
                    window.setStatus("connection lost");
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }, "game-server-ping");
            pinger.setDaemon(true);
            pinger.start();
        }
        window.showAndWait();
    }

    private static int playSeconds() {
        String value = System.getenv("TESSORA_DEMO_PLAY_SECONDS");
        if (value == null || value.isBlank()) value = System.getProperty("tessora.demo.playSeconds", "");
        try {
            return value.isBlank() ? DEFAULT_PLAY_SECONDS : Math.max(0, Integer.parseInt(value.trim()));
        } catch (NumberFormatException e) {
            return DEFAULT_PLAY_SECONDS;
        }
    }
}
