package engine;

/** The locale record handed to the library (field names are the library's contract). */
public final class LocaleInfo {
    public String mCountry = "CN";
    public String mLanguage = "zh";
    public String mDisplayName = "Chinese (China)";
    public String mCurrencyCode = "CNY";
    public String mCurrencySymbol = "¥";
}
