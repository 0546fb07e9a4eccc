package com.tessora.demo;

import java.io.BufferedReader;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;

/** A session on the game server: HELLO with the player's id and token, then PING until QUIT. */
final class GameSession implements Closeable {
    private static final int CONNECT_TIMEOUT_MS = 10_000;
    private static final int READ_TIMEOUT_MS = 15_000;

    final String mode;
    final String login;
    private final Socket socket;
    private final BufferedReader in;
    private final Writer out;

    /** The server refused the session. */
    static final class DeniedException extends IOException {
        private static final long serialVersionUID = 1L;

        DeniedException(String reason) {
            super("The game server refused the session: " + reason);
        }
    }

    private GameSession(Socket socket, BufferedReader in, Writer out, String mode, String login) {
        this.socket = socket;
        this.in = in;
        this.out = out;
        this.mode = mode;
        this.login = login;
    }

    static GameSession open(String host, int port, String userId, String token, String gameId, String serverId)
            throws IOException {
        Socket socket = new Socket();
        try {
            socket.connect(new InetSocketAddress(host, port), CONNECT_TIMEOUT_MS);
            socket.setSoTimeout(READ_TIMEOUT_MS);
            BufferedReader in = new BufferedReader(new InputStreamReader(socket.getInputStream(), StandardCharsets.UTF_8));
            Writer out = new OutputStreamWriter(socket.getOutputStream(), StandardCharsets.UTF_8);
            out.write("HELLO " + word(userId) + " " + word(token) + " " + word(gameId) + " " + word(serverId) + "\n");
            out.flush();
            String answer = in.readLine();
            if (answer == null) throw new IOException("The game server closed the connection");
            if (answer.startsWith("DENIED")) throw new DeniedException(answer.substring(6).trim());
            String[] parts = answer.split(" ", 3);
            if (parts.length < 3 || !parts[0].equals("WELCOME")) throw new IOException("Unexpected answer from the game server");
            return new GameSession(socket, in, out, parts[1], parts[2]);
        } catch (IOException e) {
            socket.close();
            throw e;
        }
    }

    /** Players on the game now, as the server counts them. */
    synchronized int ping() throws IOException {
        out.write("PING\n");
        out.flush();
        String answer = in.readLine();
        if (answer == null || !answer.startsWith("PONG ")) throw new IOException("The game server stopped answering");
        return Integer.parseInt(answer.substring(5).trim());
    }

    @Override
    public synchronized void close() {
        try {
            out.write("QUIT\n");
            out.flush();
            in.readLine();
        } catch (IOException ignored) {
            // leaving anyway
        }
        try {
            socket.close();
        } catch (IOException ignored) {
            // already gone
        }
    }

    private static String word(String value) {
        String v = value == null || value.isBlank() ? "-" : value.trim();
        return v.replaceAll("\\s", "_");
    }
}
