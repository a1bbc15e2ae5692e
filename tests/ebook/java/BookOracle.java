// Reads book jar bytes the way the phones and the JDK do, and prints what it
// got with every UTF-16 unit outside printable ASCII as a backslash, "u" and
// four hex digits, one item per line, so that a test can compare exactly.
//
//   java BookOracle index FILE     one line per record, read with readUTF
//                                  until the end of the file
//   java BookOracle manifest FILE  the main attributes, "name=value", sorted
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.FileInputStream;
import java.io.InputStream;
import java.util.Map;
import java.util.TreeMap;
import java.util.jar.Manifest;

public class BookOracle {
  static String escape(String s) {
    StringBuilder b = new StringBuilder();
    for (int i = 0; i < s.length(); i++) {
      char c = s.charAt(i);
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        b.append(c);
      } else {
        b.append(String.format("\\u%04X", (int) c));
      }
    }
    return b.toString();
  }

  public static void main(String[] args) throws Exception {
    if (args[0].equals("index")) {
      try (DataInputStream in = new DataInputStream(new FileInputStream(args[1]))) {
        while (true) {
          String record;
          try {
            record = in.readUTF();
          } catch (EOFException e) {
            break;
          }
          System.out.println(escape(record));
        }
      }
    } else {
      try (InputStream in = new FileInputStream(args[1])) {
        Manifest m = new Manifest(in);
        TreeMap<String, String> sorted = new TreeMap<>();
        for (Map.Entry<Object, Object> e : m.getMainAttributes().entrySet())
          sorted.put(e.getKey().toString(), e.getValue().toString());
        for (Map.Entry<String, String> e : sorted.entrySet())
          System.out.println(escape(e.getKey() + "=" + e.getValue()));
      }
    }
  }
}
