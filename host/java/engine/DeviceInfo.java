package engine;

/** The device record handed to the library (field names are the library's contract). */
public final class DeviceInfo {
    public String mName = "desktop";
    public String mModel = "desktop-host";
    public String mSerial = "0000";
    public String mMacAddress = "00:00:00:00:00:00";
    public String mWifiMacAddress = "00:00:00:00:00:00";
    public String mSimCountryCode = "";
    public String mSimSerial = "";
    public String mCpuSerial = "";
    public String mcpuModel = System.getProperty("os.arch", "");
    public String mSystemName = System.getProperty("os.name", "");
    public String mSystemVersion = System.getProperty("os.version", "");
}
