package com.tessora.demo;

import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.FlowLayout;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.io.IOException;
import java.nio.file.Path;
import java.util.concurrent.CountDownLatch;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.SwingUtilities;

/** The demo game's window: the scene, "Screenshot" and "Quit". */
final class GameWindow {
    private final LaunchOptions options;
    private final String player;
    private volatile String status;
    private final CountDownLatch closed = new CountDownLatch(1);
    private JPanel scene;
    private JLabel note;

    GameWindow(LaunchOptions options, String player, String status) {
        this.options = options;
        this.player = player;
        this.status = status;
    }

    void setStatus(String value) {
        status = value;
        SwingUtilities.invokeLater(() -> {
            if (scene != null) scene.repaint();
        });
    }

    /** Shows the window and waits until the player closes it. */
    void showAndWait() throws InterruptedException {
        SwingUtilities.invokeLater(this::build);
        closed.await();
    }

    private void build() {
        JFrame frame = new JFrame("Tessora · " + options.gameTitle);
        scene = new JPanel() {
            private static final long serialVersionUID = 1L;

            @Override
            protected void paintComponent(Graphics g) {
                Scene.paint((Graphics2D) g, getWidth(), getHeight(), options, player, status);
            }
        };
        scene.setPreferredSize(new Dimension(Math.min(options.width, 1280), Math.min(options.height, 720)));
        JButton screenshot = new JButton("Screenshot");
        screenshot.setEnabled(options.screenshotsDir != null);
        screenshot.addActionListener(e -> {
            try {
                Path saved = Screenshots.save(Scene.render(scene.getWidth(), scene.getHeight(), options, player, status), options);
                System.out.println("Screenshot saved: " + saved);
                note.setText("Saved " + saved.getFileName());
            } catch (IOException ex) {
                System.err.println("Screenshot failed: " + ex);
                note.setText("Screenshot failed");
            }
        });
        JButton quit = new JButton("Quit");
        quit.addActionListener(e -> frame.dispose());
        note = new JLabel(" ");
        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        buttons.add(note);
        buttons.add(screenshot);
        buttons.add(quit);
        frame.getContentPane().add(scene, BorderLayout.CENTER);
        frame.getContentPane().add(buttons, BorderLayout.SOUTH);
        frame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosed(WindowEvent e) {
                closed.countDown();
            }
        });
        frame.pack();
        frame.setLocationRelativeTo(null);
        frame.setVisible(true);
    }
}
