// Reads a jar from front to back as a streaming reader does (local headers,
// data and data descriptors, never the central directory) and prints one
// line per entry: its name, the length and the CRC-32 of its data.
//
//   java JarStream FILE
import java.io.FileInputStream;
import java.io.InputStream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;

public class JarStream {
  public static void main(String[] args) throws Exception {
    try (ZipInputStream in = new ZipInputStream(new FileInputStream(args[0]))) {
      byte[] buffer = new byte[65536];
      for (ZipEntry e; (e = in.getNextEntry()) != null; ) {
        CRC32 crc = new CRC32();
        long length = 0;
        for (int n; (n = in.read(buffer)) > 0; ) {
          crc.update(buffer, 0, n);
          length += n;
        }
        System.out.println(e.getName() + "\t" + length + "\t" + crc.getValue());
      }
    }
  }
}
