package engine;

/** The package's assets on the desktop: a folder. */
public final class AssetManager {
    public final String root;

    public AssetManager(String root) {
        this.root = root.endsWith("/") ? root : root + "/";
    }
}
