package com.tessora.demo;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermission;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;

/** The auth file the launcher writes for the game: {"schemaVersion":1,"username","userId","accessToken"}. */
final class AuthFile {
    final String username;
    final String userId;
    final String accessToken;

    /** Thrown when the file is missing, unsafe or does not belong to the player on the command line. */
    static final class InvalidAuthFileException extends Exception {
        private static final long serialVersionUID = 1L;

        InvalidAuthFileException(String message) {
            super(message);
        }
    }

    private AuthFile(String username, String userId, String accessToken) {
        this.username = username;
        this.userId = userId;
        this.accessToken = accessToken;
    }

    static AuthFile read(Path path, String expectedUsername, String expectedUserId) throws InvalidAuthFileException {
        if (!Files.isRegularFile(path, LinkOption.NOFOLLOW_LINKS)) {
            throw new InvalidAuthFileException("Auth file not found: " + path);
        }
        try {
            Set<PosixFilePermission> permissions = Files.getPosixFilePermissions(path, LinkOption.NOFOLLOW_LINKS);
            for (PosixFilePermission p : permissions) {
                if (p != PosixFilePermission.OWNER_READ && p != PosixFilePermission.OWNER_WRITE) {
                    throw new InvalidAuthFileException("Auth file must be readable by its owner only: " + path);
                }
            }
        } catch (UnsupportedOperationException e) {
            // a file system without POSIX permissions: nothing to check
        } catch (IOException e) {
            throw new InvalidAuthFileException("Auth file cannot be read: " + e.getMessage());
        }
        Map<String, Object> json;
        try {
            json = new JsonReader(Files.readString(path, StandardCharsets.UTF_8)).readObject();
        } catch (IOException e) {
            throw new InvalidAuthFileException("Auth file cannot be read: " + e.getMessage());
        } catch (IllegalArgumentException e) {
            throw new InvalidAuthFileException("Auth file is not valid JSON: " + e.getMessage());
        }
        if (!Long.valueOf(1).equals(json.get("schemaVersion"))) {
            throw new InvalidAuthFileException("Auth file has an unknown schemaVersion");
        }
        String username = text(json, "username");
        String userId = text(json, "userId");
        String token = text(json, "accessToken");
        if (token == null || token.isEmpty()) throw new InvalidAuthFileException("Auth file has no accessToken");
        if (!expectedUserId.equals(userId)) {
            throw new InvalidAuthFileException("Auth file belongs to another player (userId differs from --uuid)");
        }
        if (!expectedUsername.equals(username)) {
            throw new InvalidAuthFileException("Auth file belongs to another player (username differs from --username)");
        }
        return new AuthFile(username, userId, token);
    }

    private static String text(Map<String, Object> json, String key) {
        Object value = json.get(key);
        return value instanceof String s ? s : null;
    }

    /** A reader for the flat JSON objects of the auth file: strings, integers, booleans and null. */
    static final class JsonReader {
        private final String text;
        private int pos;

        JsonReader(String text) {
            this.text = text;
        }

        Map<String, Object> readObject() {
            Map<String, Object> out = new LinkedHashMap<>();
            skip();
            expect('{');
            skip();
            if (peek() == '}') {
                pos++;
                return finish(out);
            }
            while (true) {
                skip();
                String key = readString();
                skip();
                expect(':');
                skip();
                out.put(key, readValue());
                skip();
                char c = next();
                if (c == '}') return finish(out);
                if (c != ',') throw new IllegalArgumentException("expected , or } at " + (pos - 1));
            }
        }

        private Map<String, Object> finish(Map<String, Object> out) {
            skip();
            if (pos != text.length()) throw new IllegalArgumentException("text after the object");
            return out;
        }

        private Object readValue() {
            char c = peek();
            if (c == '"') return readString();
            if (text.startsWith("true", pos)) {
                pos += 4;
                return Boolean.TRUE;
            }
            if (text.startsWith("false", pos)) {
                pos += 5;
                return Boolean.FALSE;
            }
            if (text.startsWith("null", pos)) {
                pos += 4;
                return null;
            }
            int start = pos;
            if (c == '-') pos++;
            while (pos < text.length() && Character.isDigit(text.charAt(pos))) pos++;
            if (start == pos || (c == '-' && pos == start + 1)) throw new IllegalArgumentException("unexpected value at " + start);
            return Long.parseLong(text.substring(start, pos));
        }

        private String readString() {
            expect('"');
            StringBuilder out = new StringBuilder();
            while (true) {
                char c = next();
                if (c == '"') return out.toString();
                if (c != '\\') {
                    out.append(c);
                    continue;
                }
                char e = next();
                switch (e) {
                    case '"', '\\', '/' -> out.append(e);
                    case 'b' -> out.append('\b');
                    case 'f' -> out.append('\f');
                    case 'n' -> out.append('\n');
                    case 'r' -> out.append('\r');
                    case 't' -> out.append('\t');
                    case 'u' -> {
                        if (pos + 4 > text.length()) throw new IllegalArgumentException("short \\u escape");
                        out.append((char) Integer.parseInt(text.substring(pos, pos + 4), 16));
                        pos += 4;
                    }
                    default -> throw new IllegalArgumentException("bad escape at " + (pos - 1));
                }
            }
        }

        private void skip() {
            while (pos < text.length() && Character.isWhitespace(text.charAt(pos))) pos++;
        }

        private char peek() {
            if (pos >= text.length()) throw new IllegalArgumentException("unexpected end");
            return text.charAt(pos);
        }

        private char next() {
            char c = peek();
            pos++;
            return c;
        }

        private void expect(char c) {
            if (next() != c) throw new IllegalArgumentException("expected " + c + " at " + (pos - 1));
        }
    }
}
