object MissingHandler: TMissingHandler
  object btnGo: TButton
    OnClick = NoSuchHandler
  end
end
