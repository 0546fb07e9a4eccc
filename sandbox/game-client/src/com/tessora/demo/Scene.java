package com.tessora.demo;

import java.awt.Color;
import java.awt.Font;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;

/** Draws the demo game's view: a blocky landscape with the game, the player and the server. */
final class Scene {
    private Scene() {
    }

    static void paint(Graphics2D g, int width, int height, LaunchOptions o, String player, String status) {
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        int hue = Math.floorMod(o.gameId.hashCode(), 360);
        Color top = Color.getHSBColor(hue / 360f, 0.45f, 0.98f);
        Color bottom = Color.getHSBColor(((hue + 40) % 360) / 360f, 0.65f, 0.55f);
        g.setPaint(new GradientPaint(0, 0, top, 0, height, bottom));
        g.fillRect(0, 0, width, height);

        int block = Math.max(8, width / 48);
        for (int layer = 0; layer < 3; layer++) {
            g.setColor(Color.getHSBColor(((hue + 100 + layer * 25) % 360) / 360f, 0.55f + layer * 0.12f, 0.75f - layer * 0.18f));
            for (int x = 0; x < width; x += block) {
                double wave = Math.sin(x * 0.01 + layer * 1.7 + o.gameId.length()) * height * 0.06;
                int ground = (int) (height * (0.55 + layer * 0.12) + wave);
                ground -= ground % block;
                g.fillRect(x, ground, block, height - ground);
            }
        }

        g.setColor(new Color(0, 0, 0, 120));
        g.fillRoundRect(block, block, Math.min(width - 2 * block, 720), block * 7, block, block);
        g.setColor(Color.WHITE);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, block * 2));
        g.drawString(o.gameTitle, block * 2, block * 3);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, Math.max(12, block)));
        String version = o.gameVersionLabel == null ? "" : "  ·  version " + o.gameVersionLabel;
        g.drawString("Player: " + player + version, block * 2, block * 5);
        String server = o.serverHost == null ? "offline" : (o.serverId == null ? "?" : o.serverId) + " at " + o.serverHost
                + (o.serverPort > 0 ? ":" + o.serverPort : "");
        g.drawString("Server: " + server + "  ·  " + status, block * 2, block * 6 + block / 2);
    }

    static BufferedImage render(int width, int height, LaunchOptions o, String player, String status) {
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        try {
            paint(g, width, height, o, player, status);
        } finally {
            g.dispose();
        }
        return image;
    }
}
