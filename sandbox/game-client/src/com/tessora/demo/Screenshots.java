package com.tessora.demo;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import javax.imageio.ImageIO;

/** Writes a screenshot PNG and its side file ("<name>.meta.json") into the screenshots folder. */
final class Screenshots {
    private static final int MAX_VALUE_LENGTH = 512;

    private Screenshots() {
    }

    static Path save(BufferedImage image, LaunchOptions options) throws IOException {
        Path dir = options.screenshotsDir;
        Files.createDirectories(dir);
        String stamp = LocalDateTime.now().format(DateTimeFormatter.ofPattern("yyyy-MM-dd_HH.mm.ss.SSS"));
        String base = "tessora-" + options.gameId.replaceAll("[^A-Za-z0-9_-]", "_") + "-" + stamp;
        Path png = dir.resolve(base + ".png");
        Path meta = dir.resolve(base + ".png.meta.json");

        Path pngTmp = dir.resolve("." + base + ".png.tmp");
        ImageIO.write(image, "png", pngTmp.toFile());
        Path metaTmp = dir.resolve("." + base + ".meta.tmp");
        Files.writeString(metaTmp, metadata(options), StandardCharsets.UTF_8);
        // the side file first, so the gallery never lists the picture without its game
        Files.move(metaTmp, meta, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        Files.move(pngTmp, png, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        return png;
    }

    static String metadata(LaunchOptions o) {
        StringBuilder json = new StringBuilder("{\"schemaVersion\":1");
        member(json, "gameId", o.gameId);
        member(json, "gameTitle", o.gameTitle);
        member(json, "gameVersionId", o.gameVersionId);
        member(json, "gameVersionLabel", o.gameVersionLabel);
        return json.append("}\n").toString();
    }

    private static void member(StringBuilder json, String key, String value) {
        if (value == null || value.isBlank()) return;
        String v = value.trim();
        if (v.length() > MAX_VALUE_LENGTH) v = v.substring(0, MAX_VALUE_LENGTH);
        json.append(",\"").append(key).append("\":\"");
        for (char c : v.toCharArray()) {
            switch (c) {
                case '"' -> json.append("\\\"");
                case '\\' -> json.append("\\\\");
                case '\n' -> json.append("\\n");
                case '\r' -> json.append("\\r");
                case '\t' -> json.append("\\t");
                default -> {
                    if (c < 0x20) json.append(String.format("\\u%04x", (int) c));
                    else json.append(c);
                }
            }
        }
        json.append('"');
    }
}
