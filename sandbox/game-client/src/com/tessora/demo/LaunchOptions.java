package com.tessora.demo;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** The launcher's command line, as the demo client understands it. */
final class LaunchOptions {
    String version = "";
    String language = "en_US";
    String username;
    String userId;
    Path authFile;
    String gameId;
    String gameTitle;
    String gameVersionId;
    String gameVersionLabel;
    String serverId;
    String serverHost;
    int serverPort;
    int width = 1280;
    int height = 720;
    Path screenshotsDir;
    Path gameDir;
    final List<String> ignored = new ArrayList<>();

    /** Thrown for a command line the client cannot start with. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    static LaunchOptions parse(String[] args) throws UsageException {
        LaunchOptions o = new LaunchOptions();
        for (int i = 0; i < args.length; i++) {
            String name = args[i];
            if (!name.startsWith("--")) {
                o.ignored.add(name);
                continue;
            }
            if (i + 1 >= args.length) throw new UsageException("Missing value for " + name);
            String value = args[++i];
            switch (name) {
                case "--version" -> o.version = value;
                case "--language" -> o.language = value;
                case "--username" -> o.username = value;
                case "--uuid" -> o.userId = value;
                case "--tessoraAuthFile" -> o.authFile = Path.of(value);
                case "--userProperties" -> { }
                case "--tessoraGameId" -> o.gameId = value;
                case "--tessoraGameTitle" -> o.gameTitle = value;
                case "--tessoraGameVersionId" -> o.gameVersionId = value;
                case "--tessoraGameVersionLabel" -> o.gameVersionLabel = value;
                case "--tessoraServerId" -> o.serverId = value;
                case "--tessoraServerIp", "--server" -> o.serverHost = value;
                case "--tessoraServerPort", "--port" -> o.serverPort = number(name, value);
                case "--width" -> o.width = number(name, value);
                case "--height" -> o.height = number(name, value);
                default -> o.ignored.add(name);
            }
        }
        if (o.username == null || o.username.isBlank()) throw new UsageException("--username is required");
        if (o.userId == null || o.userId.isBlank()) throw new UsageException("--uuid is required");
        if (o.authFile == null) throw new UsageException("--tessoraAuthFile is required");
        if (o.gameId == null || o.gameId.isBlank()) throw new UsageException("--tessoraGameId is required");
        if (o.gameTitle == null || o.gameTitle.isBlank()) o.gameTitle = o.gameId;
        String screenshots = System.getProperty("tessora.screenshotsDir", "").trim();
        if (!screenshots.isEmpty()) o.screenshotsDir = Path.of(screenshots);
        String gameDir = System.getProperty("tessora.gameDir", "").trim();
        if (!gameDir.isEmpty()) o.gameDir = Path.of(gameDir);
        return o;
    }

    private static int number(String name, String value) throws UsageException {
        try {
            return Integer.parseInt(value.trim());
        } catch (NumberFormatException e) {
            throw new UsageException(name + " takes a number, not \"" + value + "\"");
        }
    }
}
